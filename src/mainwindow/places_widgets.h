#pragma once
// The main window's small places widgets: the activity circle in the status bar and the two
// modeless wait windows of the places register.

#include "journal/places/places_register.h"

#include <QColor>
#include <QDialog>
#include <QWidget>

#include <atomic>

class QLabel;
class QPushButton;

namespace resbok {

// "Circle1": an 8 x 8 circle that shows what the places process is doing: yellow while a step
// starts or merges, green while the register is read, red while it is written, hidden when idle.
class PlacesIndicator : public QWidget {
    Q_OBJECT

public:
    explicit PlacesIndicator(QWidget* parent = nullptr);
    void SetActivity(PlacesActivity activity);
    PlacesActivity Activity() const { return activity_; }
    QColor Color() const;
    QSize sizeHint() const override { return {8, 8}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlacesActivity activity_ = PlacesActivity::Idle;
};

// "Väntar...": shown while a wait on the places register lasts. Its button (or Escape, or the
// close box) gives the wait up; Cancelled() may be asked from any thread.
class PlacesWaitWindow : public QDialog {
    Q_OBJECT

public:
    PlacesWaitWindow(const QString& objectName, const QString& text, QWidget* parent = nullptr);
    QLabel* Label1 = nullptr;
    QPushButton* Button1 = nullptr;

    // Shows the window over `owner`, with a fresh cancel state.
    void ShowOver(QWidget* owner);
    bool Cancelled() const { return cancelled_; }
    void reject() override;

private:
    std::atomic<bool> cancelled_ {false};
};

} // namespace resbok
