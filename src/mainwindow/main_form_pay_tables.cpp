// The first Timer1 tick's work on a worker: the pay-station tables, refreshed from the maker's web
// server when the index file names a newer version than the installed one or one of the three
// files is missing, and the journal file named on the command line, read and checked. The tick
// goes on on the main thread when both are done.

#include "mainwindow/main_form.h"

#include "journal/pay/pay_refresh.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/pay_def_downloader.h"
#include "platform/settings_store.h"

namespace resbok {

struct TForm1::FirstTickWork {
    PayRefreshResult pay;
    PayTables tables;                           // the new tables when they were installed
    std::optional<ResbokFileStream> cmdStream;  // the command line's journal, when valid
};

void TForm1::firstTickWork()
{
    const int serverPayVer = Server->GetIniInt(QStringLiteral("PAY_VER"));
    // The tables always live in the data folder itself, also while a support archive is open.
    const QString homePath = HomePath;
    const QString cmdFile = options_.arguments.size() == 1 ? options_.arguments.front() : QString();
    const server::ServerFiles* files = Server.get();
    firstTickJob_ = std::async(std::launch::async, [self = QPointer<TForm1>(this), serverPayVer, homePath, cmdFile, files] {
        auto work = std::make_shared<FirstTickWork>();
        std::exception_ptr error;
        try {
            platform::SettingsStore settings;
            ServerPayDefDownloader downloader(*files);
            work->pay = resbok::CheckForPayDefUpdate(homePath, settings, serverPayVer, downloader, &work->tables);
            // Without its tables the program ends: the file is of no use then.
            if (work->pay.status != PayRefreshStatus::DownloadFailed && !cmdFile.isEmpty()) {
                QString fileError;
                work->cmdStream = IsOkResbokFile(cmdFile, fileError);
            }
        } catch (...) {
            error = std::current_exception();
        }
        UIQueue([self, work, error] {
            if (!self)
                return;
            self->tickStep([&] {
                if (error)
                    std::rethrow_exception(error);
                self->firstTickAfterWork(*work);
            });
        });
    });
    tickContinues_ = true;
}

void TForm1::firstTickAfterWork(FirstTickWork& work)
{
    if (work.pay.status == PayRefreshStatus::Installed)
        Journal.payTables = std::move(work.tables);
    ShowPayDefUpdate(work.pay);
    if (terminating_)
        return;  // the tick stops there
    LoadSharedWorkDays();
    LoadPurposeStrings();
    ResbokCmdStream = std::move(work.cmdStream);
    placesGridAndPoll();
}

void TForm1::ShowPayDefUpdate(const PayRefreshResult& result)
{
    switch (result.status) {
    case PayRefreshStatus::UpToDate:
    case PayRefreshStatus::Installed:
        return;
    case PayRefreshStatus::DownloadFailed:
        // Without current tables the passages would be priced wrongly: the program ends.
        ShowErrorDialog(PayDefDownloadErrorText());
        TerminateFromStartup();
        return;
    case PayRefreshStatus::BadPackage:
    case PayRefreshStatus::WriteFailed:
        // Nothing was changed: the installed tables and their version stay, and the next start
        // tries again. The journals stay usable meanwhile.
        ShowErrorDialog(
            (result.status == PayRefreshStatus::BadPackage
                 ? tr("Betaldefinitionen från Brastavik's server är skadad och har inte installerats.")
                 : tr("Den nya betaldefinitionen kunde inte sparas i datamappen."))
            + QStringLiteral("\r\n\r\n")
            + tr("Programmet fortsätter med de betalstationstabeller som redan finns och försöker igen vid nästa start.")
            + QStringLiteral("\r\n\r\n") + tr("Teknisk information: ") + result.error);
        return;
    }
}

} // namespace resbok
