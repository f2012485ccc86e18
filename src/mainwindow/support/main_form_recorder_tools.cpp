// The support window's tools that read the recorder's memory on the main thread: the date-stamp
// repair, the recorder journal viewer and the flash-structure check.

#include "mainwindow/main_form.h"

#include "device/date_repair.h"
#include "dialogs/date_repair_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/place_matching.h"
#include "journal/places_register.h"
#include "journal/text_field.h"
#include "mainwindow/support/support_panel.h"

#include <QTimer>

namespace resbok {

namespace {

// The support window's tools disabled and the device poll stopped while a tool runs; both
// back on every way out.
class ToolRun {
public:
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
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

private:
    SupportPanel& panel_;
    QTimer* poll_;
};

} // namespace

QString TForm1::ServicePlaceName(float lat, float lon)
{
    if (!PlacesReg)
        return {};
    const std::int64_t index = GetPlaceIndex(*PlacesReg, lat, lon, true, false, false, 0, true,
                                             JournalPlaceScope {Journal.lhs.Category, Journal.ActiveUnit});
    if (index < 0 || index >= static_cast<std::int64_t>(PlacesReg->Places().size()))
        return {};
    return WcharToStr(PlacesReg->Places()[static_cast<std::size_t>(index)].place_name);
}

void TForm1::AdjustDateStamps(SupportPanel& panel)
{
    const ToolRun run(panel, Timer1);
    const QDateTime now = Now().toUTC();
    device::DateRepairUi ui;
    ui.line = [&panel](const QString& s) { panel.AddLine(s); };
    ui.pinOk = [this] { return OkToShowLog(); };
    ui.edit = [this, &now](std::vector<device::DatePoint>& points) {
        QStringList names;
        if (PlacesReg) {
            const PlacesHold hold(*PlacesReg, false);
            for (const device::DatePoint& p : points)
                names << (hold ? ServicePlaceName(p.rec.lat, p.rec.lon) : QString());
        }
        TForm46 dialog(points, names, now, this);
        if (ExecModal(dialog) != mr::OK)
            return false;
        points = dialog.Points();
        return true;
    };
    device::RunDateRepair(*ab, now, ui);
}

} // namespace resbok
