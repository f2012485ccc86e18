// The support window's tools that read the recorder's memory on the main thread: the date-stamp
// repair, the recorder journal viewer and the flash-structure check.

#include "mainwindow/main_form.h"

#include "device/support/date_repair.h"
#include "device/flash/flash_image.h"
#include "device/support/journal_viewer_rows.h"
#include "dialogs/date_repair_dialog.h"
#include "dialogs/journal_viewer_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/places/place_matching.h"
#include "mainwindow/map/dialog_map_binding.h"
#include "journal/places/places_register.h"
#include "journal/records/text_field.h"
#include "mainwindow/message_dialogs.h"
#include "mainwindow/status_window.h"
#include "mainwindow/support/support_panel.h"
#include "platform/file_chooser.h"

#include <QFile>

#include <QTimer>

#include <optional>

namespace resbok {

namespace {

// The support window's tools disabled and the device poll stopped while a tool runs; both
// back on every way out.
class ToolRun {
public:
    // The tools go off before the poll stops, and the destructor undoes the two in reverse order.
    // The memo is cleared here, so lines a tool adds must come after its ToolRun is made.
    ToolRun(SupportPanel& panel, QTimer* poll) : panel_(panel), poll_(poll)
    {
        panel_.SetToolsEnabled(false);
        poll_->stop();
        panel_.ClearMemo();
    }
    ~ToolRun()
    {
        poll_->start();
        panel_.SetToolsEnabled(true);
    }
    // A copy's destructor would restart the poll and enable the tools while the first run is still
    // going on.
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

private:
    SupportPanel& panel_;
    QTimer* poll_;
};

} // namespace

// Gives the register's name for a position, or an empty string when there is no register or no
// match. The callers in this file take a PlacesHold first, as the index found is used to read the
// list straight afterwards.
QString TForm1::ServicePlaceName(float lat, float lon)
{
    if (!PlacesReg)
        return {};
    const std::int64_t index = GetPlaceIndex(*PlacesReg, lat, lon, true, false, false, 0, true,
                                             JournalPlaceScope {Journal.lhs.Category, Journal.ActiveUnit});
    // Both ends are checked before the cast: a negative index would otherwise turn into a huge
    // std::size_t.
    if (index < 0 || index >= static_cast<std::int64_t>(PlacesReg->Places().size()))
        return {};
    return WcharToStr(PlacesReg->Places()[static_cast<std::size_t>(index)].place_name);
}

void TForm1::AdjustDateStamps(SupportPanel& panel)
{
    const ToolRun run(panel, Timer1);
    // Taken once, so that the dialog and the repair work from the same moment even if the dialog
    // stays open for long.
    const QDateTime now = Now().toUTC();
    device::DateRepairUi ui;
    ui.line = [&panel](const QString& s) { panel.AddLine(s); };
    ui.pinOk = [this] { return OkToShowLog(); };
    // Edits the points in place and returns true on OK. On any other result it returns false and
    // leaves the points as they were.
    ui.edit = [this, &now](std::vector<device::DatePoint>& points) {
        QStringList names;
        if (PlacesReg) {
            // The hold ends with this block, before the dialog opens, so the register isn't held
            // while the user thinks. If it can't be had, each point still gets an empty name,
            // which keeps names and points in step; without a register the list stays empty.
            const PlacesHold hold(*PlacesReg, false);
            for (const device::DatePoint& p : points)
                names << (hold ? ServicePlaceName(p.rec.lat, p.rec.lon) : QString());
        }
        TForm46 dialog(points, names, now, this);
        const DialogMapBinding map(dialog.Map(), MapTileUrl(), NetHTTPClient1->options());
        if (ExecModal(dialog) != mr::OK)
            return false;
        points = dialog.Points();
        return true;
    };
    device::RunDateRepair(*ab, now, ui);
}

// Shows what lies in ab's LogData and lb, so these must be filled first: RecorderJournal does it
// by downloading, and OpenFlashClick reaches this through ViewFlashImage's show callback.
void TForm1::ShowRecorderJournal(int trips, const std::function<void(qint64, qint64)>& progress)
{
    TForm42 viewer(this);
    const DialogMapBinding map(viewer.Map(), MapTileUrl(), NetHTTPClient1->options());
    {
        // The places are held while the grids fill and take their names.
        std::optional<PlacesHold> hold;
        if (PlacesReg)
            hold.emplace(*PlacesReg, false);
        // False both without a register and when the hold wasn't obtained; the rows are then shown
        // with empty place names.
        const bool named = hold && static_cast<bool>(*hold);
        const auto name = [&](float lat, float lon) { return named ? ServicePlaceName(lat, lon) : QString(); };
        // The count is cut to what the vector holds, and a negative one becomes 0: 12 trips with
        // 10 entries in LogData give 10 rows, and -3 gives none.
        const std::size_t tripCount = std::min<std::size_t>(std::max(trips, 0), ab->LogData.size());
        const std::size_t pointCount = std::min<std::size_t>(ab->lb_size, ab->lb.size());
        // These row functions capture name and named by reference, so they may be called only
        // inside this block, while the places are still held.
        const TForm42::Rows tripRows {device::TripTitles(), tripCount, [&](std::size_t i) {
                                          const device::ResbokDataStruct& t = ab->LogData[i];
                                          return device::TripRow(t, name(t.StartLat, t.StartLon),
                                                                 name(t.SlutLat, t.SlutLon));
                                      }};
        const TForm42::Rows pointRows {device::PointTitles(), pointCount, [&](std::size_t i) {
                                           return device::PointRow(ab->lb[i], i, name(ab->lb[i].Pos.lat, ab->lb[i].Pos.lon));
                                       }};
        viewer.ShowLogg(tripRows, pointRows, progress);
    }
    ExecModal(viewer);
}

// Downloads the journal from the attached recorder and shows it. The result n selects the ending:
// a positive number is the count of trips, zero or DownloadNoPoints means an empty memory, and
// other negative numbers are error codes.
void TForm1::RecorderJournal(SupportPanel& panel, bool includeErased)
{
    const ToolRun run(panel, Timer1);
    panel.AddLine(tr("Ansluter till enheten..."));
    int n = 0;
    {
        // The recorder is let go before the viewer opens, and on every way out.
        const device::RecorderConnection connection(*ab);
        if (!connection) {
            panel.AddLine(tr("Kan ej ansluta till enheten..."));
            return;
        }
        // Asked only once the connection stands and before anything is downloaded; a refusal
        // leaves through the same scope, so the recorder is let go.
        if (!OkToShowLog()) {
            panel.AddLine(tr("Fel pinkod angiven"));
            return;
        }
        panel.AddLine(tr("Laddar in körjournal..."));
        n = ab->DownloadResbok(includeErased);
    }
    // DownloadNoPoints is tested ahead of the sign, so that it is reported as an empty memory
    // whatever its value and not as an error code.
    if (n == 0 || n == device::DownloadNoPoints) {
        panel.AddLine(tr("Körjournalminnet är tomt"));
    } else if (n < 0) {
        panel.AddLine(tr("Fel vid läsning av körjournal, kod: ") + QString::number(n));
    } else {
        panel.AddLine(tr("Behandlar och presenterar datan..."));
        ShowRecorderJournal(n, [&panel](qint64 value, qint64 max) { panel.SetProgress(value, max); });
    }
}

// Reads the used flash into a buffer and has it checked. The connection is declared after the
// ToolRun and so ends first: the recorder is let go before the poll starts again.
void TForm1::FlashStructureCheck(SupportPanel& panel)
{
    const ToolRun run(panel, Timer1);
    panel.AddLine(tr("Ansluter till enheten..."));
    const device::RecorderConnection connection(*ab);
    if (!connection) {
        panel.AddLine(tr("Kan ej ansluta till enheten..."));
        return;
    }
    // Sized from this connection's identification, not from an earlier one.
    std::vector<std::uint8_t> buffer(ab->flashsize);
    // Cleared so that the text shown at the end comes from this run and not from an earlier
    // operation.
    ab->ErrorString.clear();
    ab->Error = 0;
    panel.AddLine(tr("Läser ut enhetens flashminne..."));
    const bool read = ab->LoadUsedFlash(buffer);
    panel.AddLine(tr("Analyserar datan..."));
    // A failed read skips the check, since the buffer can't be relied on, and ends in the same
    // message with ErrorString.
    if (read && ab->CheckFlash(buffer, true))
        panel.AddLine(tr("Inga fel funna."));
    else
        panel.AddLine(tr("Följande fel funnet: ") + ab->ErrorString);
}

// Shows a flash image from a file in the same viewer as a live recorder. The steps run in a lambda
// that is called at once, so that each early return still reaches the closing status text and the
// restart of the poll.
void TForm1::OpenFlashClick()
{
    Timer1->stop();
    EnableStatusWindow(true);
    DisplayStatus(tr("Välj fil..."));
    const device::FlashViewEnd end = [this]() -> device::FlashViewEnd {
        const QString file = platform::Files().OpenFile(
            this, tr("Visa Flashminne"), QString(), tr("Kavlon Flashfil (*.kavloneeflash);;Zentravox Flashfil (*.bin)"));
        if (file.isEmpty())
            return {tr("Ingen fil vald"), true};
        DisplayStatus(tr("Öppnar fil: ") + file);
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {tr("Kunde inte öppna filen"), true};
        // Only a size some recorder gives is read into memory.
        if (!device::ClassifyFlashImage(f.size())) {
            DisplayStatus(tr("Filstorlek: ") + QString::number(f.size()));
            return {tr("Stödjer inte denna filstorlek"), true};
        }
        const QByteArray bytes = f.readAll();
        f.close();
        device::FlashViewUi ui;
        ui.line = [this](const QString& s) { DisplayStatus(s); };
        ui.pinOk = [this] { return OkToShowLog(); };
        ui.includeAll = [this] {
            return dialogs_->Show(DialogKind::ConfirmationYesNo, QString(),
                                  tr("Vill du att körjournaldata från hela minnet skall visas"))
                   == mr::Yes;
        };
        ui.show = [this](int trips) {
            ShowRecorderJournal(trips, [this](qint64 value, qint64 max) { StatusWindow->setProgress(value, max); });
        };
        return device::ViewFlashImage(*ab, bytes, ui);
    }();
    DisplayStatusError(end.text, false);
    Timer1->start();
}

} // namespace resbok
