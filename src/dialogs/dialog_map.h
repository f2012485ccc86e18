#pragma once
// The map of a dialog that shows recorder points: the dialog keeps an empty panel and says what
// to draw; the window that shows the dialog puts its map into the panel and draws through the
// calls. A selected grid row is drawn five seconds after the selection stops moving, and
// selecting the row already drawn queues nothing.

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace resbok {

class DialogMap final : public QObject {
    Q_OBJECT

public:
    // panel: the dialog's empty map area; the timer is made a child of the dialog as "Timer1".
    DialogMap(QWidget* panel, QObject* dialog);

    QWidget* Panel() const { return panel_; }

    // Set by the window; unset, the dialog shows no map.
    std::function<void(double startLat, double startLon, double stopLat, double stopLon)> queueRoute;
    std::function<void(double lat, double lon)> queuePoint;
    std::function<void()> commit;

    // A grid row was selected; queue draws it and says whether it had a position to draw.
    void SelectRow(int row, const std::function<bool()>& queue);
    void Forget() { MapRow = -1; }   // the next selection draws even the same row

    QTimer* Timer1;
    int MapRow = -1;

private:
    QWidget* panel_;
};

} // namespace resbok
