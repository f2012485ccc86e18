/*
 * Draws the activity circle and runs the wait window with its cancel flag. The circle's colour and
 * visibility both follow from the last activity set. ShowOver clears the flag, and each way of
 * dismissing the window ends in reject, which sets it for the waiting code to read.
 */
#include "mainwindow/places_widgets.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace resbok {

PlacesIndicator::PlacesIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Circle1"));
    setFixedSize(8, 8);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
}

QColor PlacesIndicator::Color() const
{
    switch (activity_) {
    case PlacesActivity::Busy:
        // The value is alpha, red, green, blue: a leading FF is fully opaque.
        return QColor::fromRgba(0xFFFFFF00);
    case PlacesActivity::Reading:
        return QColor::fromRgba(0xFF00FF00);
    case PlacesActivity::Writing:
        return QColor::fromRgba(0xFFFF0000);
    case PlacesActivity::Idle:
        break;
    }
    return Qt::transparent;
}

void PlacesIndicator::SetActivity(PlacesActivity activity)
{
    activity_ = activity;
    // While the surrounding window is hidden, isVisible() stays false even after this call, and
    // the repaint is skipped.
    setVisible(activity != PlacesActivity::Idle);
    // The process reads and writes on the main thread: paint now, so the colour is seen while
    // the step lasts.
    if (isVisible())
        repaint();
}

void PlacesIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color());
    painter.drawEllipse(rect());
}

PlacesWaitWindow::PlacesWaitWindow(const QString& objectName, const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(objectName);
    setWindowTitle(tr("Väntar..."));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setModal(false);

    Label1 = new QLabel(text, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Button1 = new QPushButton(tr("Avbryt"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Otherwise Enter could press the button and give the wait up by mistake.
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &PlacesWaitWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Label1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
}

void PlacesWaitWindow::ShowOver(QWidget* owner)
{
    cancelled_ = false;
    // Only a hidden window is centred, so one already on screen stays where the user moved it. The
    // size is settled first because the centring depends on it.
    if (!isVisible() && owner) {
        adjustSize();
        QRect placed = frameGeometry();
        placed.moveCenter(owner->frameGeometry().center());
        move(placed.topLeft());
    }
    show();
    raise();
}

void PlacesWaitWindow::reject()
{
    // The base class's reject is not called, so no finished or rejected signal is sent; a waiter
    // has to ask Cancelled().
    cancelled_ = true;
    hide();
}

} // namespace resbok
