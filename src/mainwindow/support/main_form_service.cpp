// Service mode: the support staff open a customer's site archive as the working folder. The
// archive is unpacked whole into a staging folder first; only when that succeeded is the open
// journal closed and the ZipSite folder replaced.

#include "mainwindow/main_form.h"

#include "journal/records/journal_file.h"
#include "platform/file_chooser.h"
#include "platform/site_archive.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace resbok {

void TForm1::ShowServiceMenus()
{
    for (const char* name : {"OpenSite", "OpenFlash"})
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name)))
            a->setVisible(ServiceFolderExists);
}

void TForm1::ClearZipSite()
{
    const QString dir = HomePath + QStringLiteral("ZipSite");
    if (QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink())
        platform::ClearFolderContents(dir);
}

void TForm1::OpenSiteClick()
{
    if (ConnectStatus != Disconnected) {
        ShowErrorDialog(tr("Siten kan inte öppnas medan en Zentravox/Kavlon är ansluten. Koppla ur enheten och "
                           "försök igen."));
        return;
    }
    const QString file = platform::Files().OpenFile(this, tr("Öppna site"), HomePath, tr("Site (*.zip)"));
    if (file.isEmpty())
        return;
    if (!LoadZipSite(file))
        return;
    if (LoggList.NumLoggList() == 1) {
        Journal.ActiveUnit = LoggList.entries().front().ID;
        Journal.ResbokName = QStringLiteral("Okänd");
        LoadResbokDataFromDisc(true);
        UnitSelected();
    } else {
        NoUnitSelected();
    }
}

bool TForm1::LoadZipSite(const QString& file)
{
    if (!QFileInfo(file).isFile())
        return false;

    // The places register is loaded from the site next: changes of the user's own places still
    // queued would be written into the site's file, never into the user's own. Waited for first
    // of all, and once more just before the journal is closed (the save lets events run).
    const auto placesWritten = [this] {
        if (WaitForPlacesToBeSaved())
            return true;
        ShowErrorDialog(tr("Siten har inte öppnats, eftersom ändrade platser ännu inte har kunnat sparas i "
                           "datamappen. Försök igen när platserna är sparade."));
        return false;
    };
    if (!placesWritten())
        return false;

    // The whole archive is checked and unpacked beside the ZipSite folder before anything of
    // the open journal or the folder is touched.
    QTemporaryDir staging(HomePath + QStringLiteral("ZipSite-unpack-XXXXXX"));
    if (!staging.isValid()) {
        ShowErrorDialog(tr("Kan ej skapa en tillfällig mapp i ") + HomePath);
        return false;
    }
    const platform::SiteUnpack unpacked = platform::UnpackSiteArchive(file, staging.path());
    if (!unpacked.ok) {
        ShowErrorDialog(tr("Siten kan ej öppnas: ") + file + QStringLiteral("\r\n\r\n") + unpacked.error);
        return false;
    }

    if (Journal.MustSaveResbokData) {
        const SaveOutcome saved = saveJournal();
        if (saved.result == SaveResult::Failed) {
            ShowErrorDialog(tr("Körjournalen kunde inte sparas och har därför inte stängts.") + QStringLiteral("\r\n\r\n")
                            + saved.error);
            return false;
        }
    }
    if (!placesWritten())
        return false;
    Journal.ResbokData.clear();
    ClearDerivedData(Journal);
    CancelMapRequest();
    DeleteLogLock(Folder, Journal.LogLock);
    UpdateResbokStringGrid(false);
    ClearJournal(Journal, Folder, this);
    Journal.ActiveUnit = 0;

    Folder.setZipSite(true);
    ClearZipSite();
    if (!platform::MoveFolderContents(staging.path(), HomePath + QStringLiteral("ZipSite")))
        ShowErrorDialog(tr("Alla filer i siten kunde inte flyttas till ") + Folder.GetWorkingPath());

    LoadSharedWorkDays();
    LoadPurposeStrings();
    if (PlacesReg)
        PlacesReg->ResetLoaded();
    UpdatePlacesStringGrid();
    NoUnitconnected();
    MakeResbokList();
    return true;
}

} // namespace resbok
