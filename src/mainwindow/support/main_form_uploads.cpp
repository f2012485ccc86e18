// The support window's tools that send material to the maker or point the user to help: the
// flash dump, the data-folder upload, remote support and the port diagnosis.

#include "mainwindow/main_form.h"

#include "deploy/deployment.h"
#include "device/flash/flash_image.h"
#include "device/support/port_diagnosis.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/support/support_panel.h"
#include "platform/data_folder.h"
#include "platform/desktop_opener.h"
#include "platform/site_archive.h"
#include "server/server_files.h"

#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace resbok {

namespace {

int drawR()
{
    return static_cast<int>(QRandomGenerator::securelySeeded().bounded(65536));
}

} // namespace

void TForm1::FlashDump(SupportPanel& panel)
{
    if (FOpBusy) {
        panel.AddLine(tr("En annan enhetsoperation pågår, försök igen om en stund."));
        return;
    }
    Timer1->stop();
    panel.SetToolsEnabled(false);
    panel.ClearMemo();
    SupportPanel* target = &panel;
    const auto line = [target](const QString& s) { UIQueue([target, s] { target->AddLine(s); }); };
    // A device operation: closing waits for it, and no other operation starts meanwhile.
    RunDeviceOp([this, target, line] {
        try {
            device::TZentravoxKavlon& d = *ab;
            // The recorder is let go on every way out of this scope.
            const device::RecorderConnection connection(d);
            if (!connection) {
                line(tr("Ingen kontakt med enheten."));
            } else if (!d.IsZentravox && !d.IsKavlon) {
                line(tr("Okänd enhetstyp, inget flashminne att läsa."));
            } else {
                const std::uint64_t serial = d.GetSerial().value_or(0);
                device::FlashDump dump = device::ReadFlashDump(d, serial, drawR());
                line(tr("Överför filnamn: ") + dump.name);
                line(tr("Storlek: ") + QString::number(dump.image.size() / 1024) + QStringLiteral("kB"));
                const qint64 total = dump.image.size();
                UIQueue([target, total] { target->SetProgress(0, total); });
                QBuffer stream(&dump.image);
                stream.open(QIODevice::ReadOnly);
                const bool sent = Server->UploadLarge(dump.name, &stream, [target](qint64 done, qint64 all) {
                    UIQueue([target, done, all] { target->SetProgress(done, all); });
                });
                if (!sent)
                    line(tr("FEL: Servern tog inte emot filen"));
                else if (!dump.settingsRead)
                    line(tr("Överföring klar, men utan enhetens inställningar: de kunde inte läsas och filen har "
                            "nollor i deras ställe"));
                else
                    line(tr("Överföring klar"));
            }
        } catch (...) {
            line(tr("FEL: Servern tog inte emot filen"));
        }
        // Queued before the operation's end is: the tools are back when FOpBusy clears.
        UIQueue([self = QPointer<TForm1>(this), target] {
            if (!self)
                return;
            target->SetToolsEnabled(true);
            self->SetTimer1(true);
        });
    });
}

void TForm1::UploadDataFolder(SupportPanel& panel)
{
    panel.ClearMemo();
    // The tools stay disabled from here: nothing else starts while the archive is built.
    panel.SetToolsEnabled(false);
    // The archive is what the user has in front of them: a journal or places whose changes could
    // not be written would go up in an older state, so nothing is sent.
    if (Journal.MustSaveResbokData) {
        const SaveOutcome saved = saveJournal();
        if (saved.result == SaveResult::Failed) {
            panel.AddLine(tr("FEL: Körjournalen kunde inte sparas: ") + saved.error);
            panel.AddLine(tr("Inget har skickats, eftersom datamappen inte har körjournalens senaste ändringar."));
            panel.SetToolsEnabled(true);
            return;
        }
    }
    if (!WaitForPlacesToBeSaved()) {
        panel.AddLine(tr("FEL: Ändrade platser har ännu inte kunnat sparas."));
        panel.AddLine(tr("Inget har skickats, eftersom datamappen inte har platsernas senaste ändringar."));
        panel.SetToolsEnabled(true);
        return;
    }

    const int r = drawR();
    const QString name = QStringLiteral("ResbokSite_") + ShortVersion + QStringLiteral("_Win64_") + QString::number(r)
                         + QStringLiteral(".zip");
    const QString archive = platform::privateTempFolder() + name;
    // Built here without processing messages: the memo lines are shown once it is done.
    const platform::SiteArchiveBuild built = platform::BuildSiteArchive(
        Folder.GetWorkingPath(), archive, [&panel](const QString& file) { panel.AddLine(tr("Komprimerar fil: ") + file); });
    if (built.files == 0) {
        if (!built.error.isEmpty())
            panel.AddLine(tr("FEL: Arkivet kunde inte skapas: ") + built.error);
        QFile::remove(archive);
        panel.SetToolsEnabled(true);
        return;
    }
    panel.AddLine(tr("Överför filnamn: ") + name + tr(" storlek: ") + QString::number(built.size / 1024) + QStringLiteral("kB"));
    panel.SetProgress(0, built.size);

    ++FUploadsRunning;
    SupportPanel* target = &panel;
    QThread* worker = QThread::create([this, target, name, archive] {
        bool sent = false;
        try {
            QFile stream(archive);
            if (stream.open(QIODevice::ReadOnly))
                sent = Server->UploadLarge(name, &stream, [target](qint64 done, qint64 all) {
                    UIQueue([target, done, all] { target->SetProgress(done, all); });
                });
        } catch (...) {
            sent = false;
        }
        QFile::remove(archive);
        UIQueue([this, target, sent] {
            target->AddLine(sent ? tr("Överföring klar") : tr("FEL: Servern tog inte emot filen"));
            target->SetToolsEnabled(true);
            --FUploadsRunning;
        });
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TForm1::RemoteSupport(SupportPanel& panel)
{
    panel.ClearMemo();
    panel.AddLine(tr("Öppnar sidan för fjärrsupport..."));
    const QUrl page(QString::fromUtf8(deploy::deployment().supportPage));
    // Told whenever the desktop answers; the window goes on meanwhile.
    platform::Desktop().Open(page, this, [this, page](bool opened) {
        if (!opened)
            ShowErrorDialog(tr("Kan ej öppna sidan för fjärrsupport: ") + page.toString());
    });
}

void TForm1::DeviceManager(SupportPanel& panel)
{
    panel.ClearMemo();
    panel.AddLine(tr("Startar Enhetshanteraren..."));
    for (const QString& line : device::PortDiagnosis(options_.serial))
        panel.AddLine(line);
}

} // namespace resbok
