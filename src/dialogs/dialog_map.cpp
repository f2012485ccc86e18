/*
 * Delays map drawing with a single-shot timer that each newly selected drawable row restarts, so a
 * quick run through a grid ends in one commit.
 */
#include "dialogs/dialog_map.h"

#include <QLayout>
#include <QTimer>
#include <QWidget>

namespace resbok {

DialogMap::DialogMap(QWidget* panel, QObject* dialog) : QObject(dialog), Timer1(new QTimer(dialog)), panel_(panel)
{
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(5000);
    if (!panel_->layout()) {
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (commit)
            commit();
    });
}

// The row is remembered even when queue returns false, so a row without a position is not tried
// again until another row is selected or Forget is called.
void DialogMap::SelectRow(int row, const std::function<bool()>& queue)
{
    if (row < 0 || row == MapRow)
        return;
    if (queue())
        Timer1->start();
    MapRow = row;
}

} // namespace resbok
