// Reports from the drivers' app: fetched on a worker (server/report_fetch.h), merged into the
// open journal on the main thread (journal/figures/server_reports.h), then the chain's later steps and
// the rebuild. Everything is told in the status window.

#include "mainwindow/main_form.h"

#include "journal/chain/calculation_chain.h"
#include "journal/records/text_field.h"
#include "server/report_fetch.h"

#include <future>

namespace resbok {

void TForm1::GetTripMeterFromServerClick()
{
    // The busy flag is held throughout, so nothing switches the journal while the reports are
    // fetched and merged.
    if (!TryBeginChange())
        return;
    struct Release {
        TForm1* form;
        ~Release() { form->ChangeInProgress = false; }
    } release {this};
    SetBusyCursor();
    EnableStatusWindow(true);
    auto fail = [this](const QString& text) {
        RestoreCursor();
        DisplayStatusError(text, false);
    };
    // Refused before any network work: no trips first, then no journal chosen, then a recorder
    // family whose reports the server does not keep.
    if (Journal.ResbokData.empty())
        return fail(tr("Ingen körjournal finns inläst"));
    if (Journal.ActiveUnit == 0)
        return fail(tr("Ingen körjournal vald"));
    if (Journal.lhs.Model == Zentravox)
        return fail(tr("Funktionen stöds inte till Zentravox"));

    DisplayStatus(tr("Ansluter till Brastavik's server..."));
    const server::ReportKeys keys = server::ReportKeysFor(Journal.ActiveUnit, WcharToStr(Journal.lhs.regplate));
    const double firstStart = Journal.ResbokData.front().o_start_date_time;
    const double lastEnd = Journal.ResbokData.back().o_slut_date_time;
    // The network work runs on a worker; the window keeps drawing and shows its status lines.
    auto work = std::async(std::launch::async, [this, keys, firstStart, lastEnd] {
        return server::FetchReports(*DSRestConnection1, *Server, keys, firstStart, lastEnd, *this);
    });
    waitWhile([&work] { return work.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready; });
    server::ReportFetch fetch = work.get();
    if (fetch.apiFailed)
        return fail(tr("Fel vid anslutning till server."));
    if (fetch.filesFailed && fetch.reports.empty())
        return fail(QString());

    DropReportsOutsideJournal(Journal.ResbokData, fetch.reports);
    if (fetch.reports.empty())
        return fail(tr("Ingen data funnen för vald körjournal"));
    SyncMemo(QString::number(fetch.reports.size()) + tr(" poster funna"));

    const ReportMerge merge = MergeReports(Journal.ResbokData, fetch.reports, *this);
    bool error = merge.error() || fetch.filesFailed;
    const ChainContext context = chainContext();
    RulesHandler(Journal, context);
    PayCalc(Journal, context);
    ScalefactorHandler(Journal, context);
    if (!Journal.Scaling.ok) {
        error = true;
        SyncMemo(Journal.Scaling.error);
    }
    if (FuelHandler())
        error = true;
    RestoreCursor();
    if (error)
        DisplayStatusError(QString(), false);
    else
        CloseStatus(true);
    Journal.MustSaveResbokData = true;
    UpdateResbokStringGrid(false);
}

} // namespace resbok
