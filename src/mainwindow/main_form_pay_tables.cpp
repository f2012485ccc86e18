// The pay-station tables at the first Timer1 tick: refreshed from the maker's web server when the
// index file names a newer version than the installed one or one of the three files is missing.

#include "mainwindow/main_form.h"

#include "journal/pay/pay_refresh.h"
#include "mainwindow/pay_def_downloader.h"
#include "platform/settings_store.h"

namespace resbok {

void TForm1::CheckForPayDefUpdate()
{
    platform::SettingsStore settings;
    ServerPayDefDownloader downloader(*Server);
    // The tables always live in the data folder itself, also while a support archive is open.
    const PayRefreshResult result = resbok::CheckForPayDefUpdate(
        HomePath, settings, Server->GetIniInt(QStringLiteral("PAY_VER")), downloader, &Journal.payTables);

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
