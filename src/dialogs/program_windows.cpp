/*
 * Builds the update, about, splash and debug windows from texts and choices passed in, and draws
 * the logo from SVG resources. The update window answers with a modal result, while the splash
 * window times its own end and deletes itself. Web page, mail and folder are opened through the
 * desktop opener, whose answer may come late. Such a call is therefore tied to the application
 * where the window may be gone by then, and to the window where it waits.
 */
#include "dialogs/program_windows.h"

#include "dialogs/modal_result.h"
#include "platform/desktop_opener.h"
#include "ui_about_window.h"
#include "ui_debug_window.h"
#include "ui_splash_window.h"
#include "ui_update_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QMouseEvent>
#include <QTimer>

namespace resbok {

QString AboutVersionLine(const QString& caption)
{
    return caption + QLatin1Char(' ') + QLatin1String(kPlatformName);
}

QString SplashProductLine()
{
    return QStringLiteral("Brastavik Resbok, ") + QLatin1String(kPlatformName);
}

// --- Update window ----------------------------------------------------------------------------

TForm3::TForm3(UpdateOffer offer, std::function<void(const QString&)> showError, QWidget* parent)
    : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm3>()), offer_(std::move(offer)), showError_(std::move(showError))
{
    ui_->setupUi(this);
    // Only the title is asked for, so there is no close button in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Nothing is downloaded here, so the bar would never move.
    ui_->ProgressBar1->hide();
    // Fixed after the bar is hidden, so the size leaves no room for it.
    setFixedSize(sizeHint());
    // This state also tells reject whether the update may be skipped.
    ui_->Button2->setEnabled(offer_.continueAllowed);
    ui_->Button1->setEnabled(offer_.installAllowed);
    // An empty label leaves the text from the form in place.
    if (!offer_.label.isEmpty())
        ui_->Label1->setText(offer_.label);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Continue); });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Abort); });
    ui_->Button1->setFocus();
}

TForm3::~TForm3() = default;

// QDialog comes here for Escape as well.
void TForm3::reject()
{
    // With "Fortsätt ändå" disabled the update is required: leaving the window any other way
    // ends the program as "Avsluta" does.
    done(ui_->Button2->isEnabled() ? DialogCancelCode(objectName()) : mr::Abort);
}

void TForm3::Button1Click()
{
    // A browser that cannot be started is told with the page's address, so the user can go there
    // by hand, however late the desktop says so.
    if (!offer_.endsAfterInstall) {
        // Tied to the application rather than this window, which closes on the next line while the
        // answer may still be outstanding.
        platform::OpenOrTell(offer_.downloadPage, QCoreApplication::instance(), showError_);
        done(mr::Yes);
        return;
    }
    // The program ends after this: the window waits for the desktop's answer, so that a failure
    // is still told before the end. "Avsluta" ends at once.
    ui_->Button1->setEnabled(false);
    // With this button off, reject answers Abort, so Escape during the wait ends as Button3 does.
    ui_->Button2->setEnabled(false);
    platform::Desktop().Open(offer_.downloadPage, this, [this](bool opened) {
        // showError_ may be empty, and calling an empty std::function throws.
        if (!opened && showError_)
            showError_(platform::OpenFailedText(offer_.downloadPage));
        done(mr::Yes);
    });
}

// --- About window -----------------------------------------------------------------------------

TForm5::TForm5(const AboutInfo& info, QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm5>())
{
    ui_->setupUi(this);
    // As in the update window, the title bar has no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui_->Image1->setPixmap(QPixmap::fromImage(ResbokLogo(300)));
    ui_->Label1->setText(info.versionLine);
    ui_->Label2->setText(info.notice);
    ui_->Label3->setText(info.contact);
    ui_->Label5->setText(info.company);
    ui_->Label6->setText(info.street);
    ui_->Label7->setText(info.postTown);
    ui_->Label4->setText(info.email);
    // Shown with the platform's own separators; Label9Click turns them back before building the
    // URL.
    ui_->Label9->setText(QDir::toNativeSeparators(info.dataFolder));
    ui_->Label11->setText(QString::number(info.places));
    ui_->Label13->setText(QString::number(info.lockedReadings));
    ui_->Label16->setText(info.largestStretch);
    ui_->Label17->setText(info.smallestStretch);
    ui_->Label19->setText(QString::number(info.fuelings));
    // Labels have no clicked signal, so the window watches their mouse events and treats these two
    // as links.
    for (QLabel* link : {ui_->Label4, ui_->Label9}) {
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    ui_->Button1->setFocus();
}

TForm5::~TForm5() = default;

bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts when the button is let go. The event is passed on afterwards, so the labels still
    // handle it themselves.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui_->Label4)
            Label4Click();
        else if (watched == ui_->Label9)
            Label9Click();
    }
    return ResbokDialog::eventFilter(watched, event);
}

void TForm5::Label4Click()
{
    // Without an address there would only be a bare "mailto:" to open.
    if (ui_->Label4->text().isEmpty())
        return;
    platform::OpenOrTell(QUrl(QStringLiteral("mailto:") + ui_->Label4->text()), QCoreApplication::instance(), OpenFailed);
}

void TForm5::Label9Click()
{
    // The folder is read back from the label, so the label's text must remain a plain path.
    platform::OpenOrTell(QUrl::fromLocalFile(QDir::fromNativeSeparators(ui_->Label9->text())),
                         QCoreApplication::instance(), OpenFailed);
}

// --- Logo ------------------------------------------------------------------------------------

namespace {

// Returns a null image when the resource cannot be read or the width is not positive, so a caller
// gets an empty picture instead of an error.
QImage drawSvg(const QString& resource, int width)
{
    QSvgRenderer svg(resource);
    if (!svg.isValid() || width <= 0)
        return {};
    // The height limit of 100 times the width is there so that the width decides: a picture of 200
    // by 100 asked for at 300 becomes 300 by 150.
    const QSize size = svg.defaultSize().scaled(width, width * 100, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show through wherever the drawing leaves
    // gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

} // namespace

QImage ResbokLogo(int width)
{
    return drawSvg(QStringLiteral(":/resbok/resbok-logo.svg"), width);
}

QImage ResbokIcon(int width)
{
    return drawSvg(QStringLiteral(":/resbok/resbok.svg"), width);
}

// --- Splash window ----------------------------------------------------------------------------

TForm13::TForm13(const QString& notice, std::function<QDateTime()> clock, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui_(std::make_unique<Ui::TForm13>()), clock_(std::move(clock))
{
    ui_->setupUi(this);
    // Lets the desktop show through outside the rounded corners of Rectangle1.
    setAttribute(Qt::WA_TranslucentBackground);
    ui_->Rectangle1->setStyleSheet(QStringLiteral("#Rectangle1 { background: white; border: 1px solid #9a9a9a; border-radius: 12px; }"));
    ui_->Image1->setPixmap(QPixmap::fromImage(ResbokLogo(300)));
    ui_->Label1->setText(SplashProductLine());
    ui_->Label2->setText(notice);
    QFont product = ui_->Label1->font();
    product.setPointSize(product.pointSize() + 6);
    product.setBold(true);
    ui_->Label1->setFont(product);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer only asks twice a second whether the lifetime is over; the clock decides. The
    // window can therefore stay up to about half a second longer than kLifetimeMs.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TForm13::~TForm13() = default;

void TForm13::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing starts the lifetime; hiding and showing again does not prolong it.
    if (!shownAt_.isValid()) {
        // A clock passed in replaces the system time here and in Timer1Timer, and both must read
        // the same one for the difference to mean anything.
        shownAt_ = clock_ ? clock_() : QDateTime::currentDateTime();
        Timer1->start();
    }
}

void TForm13::Timer1Timer()
{
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    if (!shownAt_.isValid() || shownAt_.msecsTo(now) < kLifetimeMs)
        return;
    // Stopped first, so that no further tick queues a second close.
    Timer1->stop();
    // Closed after the current event has been handled; whoever holds it sees it gone.
    QTimer::singleShot(0, this, [this] {
        hide();
        // The window frees itself, so it has to be created on the heap.
        deleteLater();
    });
}

void TForm13::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // A click only hides the window. The timer runs on, and the deletion still follows at the end
    // of the lifetime.
    hide();
}

// --- Debug window -----------------------------------------------------------------------------

TForm44::TForm44(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm44>())
{
    ui_->setupUi(this);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Whatever changes the text, the caret goes to its end, so the last line stays in view.
    connect(ui_->Memo1, &QPlainTextEdit::textChanged, this, [this] { ui_->Memo1->moveCursor(QTextCursor::End); });
}

TForm44::~TForm44() = default;

void TForm44::AppendLine(const QString& line)
{
    // Adds the line as a paragraph of its own; the change signal then moves the caret.
    ui_->Memo1->appendPlainText(line);
}

void TForm44::Button1Click()
{
    ui_->Memo1->clear();
}

} // namespace resbok
