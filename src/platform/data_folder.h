#pragma once
// The data folder and file look-ups in it. Data folders are often copied from Windows machines,
// so file names are matched without regard to letter case.

#include <QString>
#include <QStringList>

namespace resbok::platform {

class SettingsStore;

// $XDG_DATA_HOME/Brastavik AB/Resbok/, or the "Path" setting when it is set and names another
// folder. Always ends with '/'.
QString defaultDataFolder();
QString dataFolder(const SettingsStore& settings);

// The existing file in dir whose name equals name in any letter case (the exact name first);
// dir + name when there is none.
QString resolveFileName(const QString& dir, const QString& name);
bool fileExistsAnyCase(const QString& dir, const QString& name);
// Names in dir matching a wildcard pattern ("Log_0000000000000001*.lock") in any letter case,
// sorted, so that no decision depends on the order of the directory listing.
QStringList matchFilesAnyCase(const QString& dir, const QString& wildcard);

// A private temporary folder of this user (mode 0700), created when missing.
QString privateTempFolder();

} // namespace resbok::platform
