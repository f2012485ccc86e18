// Service mode: the support staff open a customer's site archive as the working folder. The
// archive is unpacked whole into a staging folder first; only when that succeeded is the open
// journal closed and the ZipSite folder replaced.

#include "mainwindow/main_form.h"

#include "journal/records/journal_file.h"
#include "mainwindow/status_window.h"
#include "platform/file_chooser.h"
#include "platform/site_archive.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <atomic>
#include <future>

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
        // Right after a journal is closed the state says "no journal" until the next poll has
        // looked at the port: no recorder need be attached then.
        const bool attached = ConnectStatus == Connected || FOpBusy || ab->IsAttached(true);
        ShowErrorDialog(attached ? tr("Siten kan inte öppnas medan en Zentravox/Kavlon är ansluten. Koppla ur enheten och "
                                      "försök igen.")
                                 : tr("Siten kan inte öppnas just nu. Ingen Zentravox/Kavlon är ansluten, men programmet "
                                      "har inte hunnit märka det ännu. Försök igen om en stund."));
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

bool TForm1::unpackWhileWindowTurns(const QString& file, const QString& stagingDir, QString& error)
{
    // Thousands of files or gigabytes take seconds to write: on a worker, the window painting
    // and answering meanwhile. It holds the busy flag (no tick attaches a recorder or saves
    // under it), its content and menu are off, and the status window shows how far it has come.
    waitWhile([this] { return !TryBeginChange(); });
    const struct Restore {
        TForm1& form;
        bool layout;
        ~Restore()
        {
            form.CloseStatus(layout);
            form.SetMainMenuEnabled(true);
            form.ChangeInProgress = false;
        }
    } restore {*this, MainLayout->isEnabled()};
    SetMainMenuEnabled(false);
    EnableStatusWindow(true);
    DisplayStatus(tr("Packar upp ") + QFileInfo(file).fileName());

    struct Progress {
        std::atomic<int> files {0}, ofFiles {-1};
        std::atomic<quint64> bytes {0}, ofBytes {0};
    };
    const auto progress = std::make_shared<Progress>();
    std::future<platform::SiteUnpack> job
        = std::async(std::launch::async, [file, stagingDir, progress, step = options_.siteUnpackStep] {
              int told = 0;
              return platform::UnpackSiteArchive(file, stagingDir, platform::kDefaultUnpackCap,
                                                 platform::kSiteArchiveTotalCap,
                                                 [&](const platform::SiteUnpackProgress& p) {
                                                     progress->bytes = p.bytes;
                                                     progress->ofBytes = p.ofBytes;
                                                     progress->files = p.files;
                                                     progress->ofFiles = p.ofFiles;
                                                     if (step && p.files != told) {
                                                         told = p.files;
                                                         step(p.files);
                                                     }
                                                 });
          });
    bool totalsShown = false;
    waitWhile([&] {
        const int of = progress->ofFiles;
        if (of >= 0) {
            if (!totalsShown) {
                totalsShown = true;
                StatusWindow->AppendLine(tr("%1 filer, %2 MB").arg(of).arg(QLocale().toString(
                    double(progress->ofBytes) / (1024.0 * 1024.0), 'f', 1)));
            }
            const quint64 ofBytes = progress->ofBytes;
            StatusWindow->SetPercent(ofBytes > 0 ? 100.0 * double(progress->bytes) / double(ofBytes)
                                                 : of > 0 ? 100.0 * progress->files / of : 0.0);
        }
        return job.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    });
    const platform::SiteUnpack unpacked = job.get();
    error = unpacked.error;
    return unpacked.ok;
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
    QString refused;
    if (!unpackWhileWindowTurns(file, staging.path(), refused)) {
        ShowErrorDialog(tr("Siten kan ej öppnas: ") + file + QStringLiteral("\r\n\r\n") + refused);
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
