/*
 * Wraps a QSettings INI file and keeps it at mode 0600. The constructor makes the folder and the
 * file before QSettings opens it, and sync, which the destructor also calls, sets the mode again
 * after writing. Reads and changes go through the one QSettings object.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace resbok::platform {

QString SettingsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Brastavik/Resbok.conf");
}

SettingsStore::SettingsStore(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // Create the file before QSettings does, so it is never readable by others, not even briefly;
    // QSettings keeps the permissions of an existing file when it rewrites it.
    const QByteArray native = QFile::encodeName(filePath);
    // Without O_TRUNC existing settings survive. The mode applies only to a file created here; an
    // older one with a wider mode is narrowed by restrictPermissions below.
    int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    settings_ = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    restrictPermissions();
}

SettingsStore::~SettingsStore()
{
    sync();
}

QVariant SettingsStore::value(const QString& key, const QVariant& defaultValue) const
{
    return settings_->value(key, defaultValue);
}

QString SettingsStore::string(const QString& key, const QString& defaultValue) const
{
    return settings_->value(key, defaultValue).toString();
}

void SettingsStore::setValue(const QString& key, const QVariant& value)
{
    settings_->setValue(key, value);
}

void SettingsStore::remove(const QString& key)
{
    settings_->remove(key);
}

bool SettingsStore::contains(const QString& key) const
{
    return settings_->contains(key);
}

QStringList SettingsStore::childKeys(const QString& group) const
{
    // The group is state of the shared QSettings object: without the matching endGroup, later keys
    // would be looked up below it.
    settings_->beginGroup(group);
    QStringList result = settings_->childKeys();
    settings_->endGroup();
    return result;
}

QStringList SettingsStore::childGroups(const QString& group) const
{
    settings_->beginGroup(group);
    QStringList result = settings_->childGroups();
    settings_->endGroup();
    return result;
}

bool SettingsStore::sync()
{
    settings_->sync();
    // Needed after the write too, since QSettings creates the file anew if it was deleted
    // meanwhile.
    restrictPermissions();
    return settings_->status() == QSettings::NoError;
}

QString SettingsStore::filePath() const
{
    return settings_->fileName();
}

QString SettingsStore::passwordKey(quint64 recorderId)
{
    // Recorder 255 gives "Password/00000000000000FF". toUpper applies to the digits alone, so the
    // group name keeps its case.
    return QLatin1String(keys::PasswordGroup) + QLatin1Char('/')
        + QStringLiteral("%1").arg(recorderId, 16, 16, QLatin1Char('0')).toUpper();
}

void SettingsStore::restrictPermissions() const
{
    const QByteArray native = QFile::encodeName(settings_->fileName());
    ::chmod(native.constData(), 0600);
}

} // namespace resbok::platform
