#include "dialogs/program_windows.h"

#include "dialogs/modal_result.h"
#include "platform/desktop_opener.h"
#include "platform/thread_handover.h"
#include "server/server_exceptions.h"
#include "ui_about_window.h"
#include "ui_debug_window.h"
#include "ui_splash_window.h"
#include "ui_update_window.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace resbok {

// The installer is larger than anything else fetched; the cap still keeps a wrong answer from
// filling the memory.
inline constexpr qint64 kMaxInstallerBytes = 512LL * 1024 * 1024;

// The download worker's calls to the window go through Qt's event queue: declared to the thread
// sanitizer through this token.
static char downloadToken;

QString AboutVersionLine(const QString& caption)
{
    return caption + QLatin1Char(' ') + QLatin1String(kPlatformName);
}

QString SplashProductLine()
{
    return QStringLiteral("Brastavik Resbok, ") + QLatin1String(kPlatformName);
}

// --- Update window ----------------------------------------------------------------------------

TForm3::TForm3(UpdateOffer offer, server::HttpOptions http, std::function<void(const QString&)> showError,
               QWidget* parent)
    : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm3>()), offer_(std::move(offer)), http_(std::move(http)),
      showError_(std::move(showError))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(sizeHint());
    ui_->Button2->setEnabled(offer_.continueAllowed);
    ui_->Button1->setEnabled(offer_.installAllowed);
    if (!offer_.label.isEmpty())
        ui_->Label1->setText(offer_.label);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Continue); });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Abort); });
    ui_->Button1->setFocus();
}

TForm3::~TForm3()
{
    cancel_ = true;
    if (worker_.joinable())
        worker_.join();
}

void TForm3::reject()
{
    if (Downloading())
        return;  // the download ends the window itself
    // With "Fortsätt ändå" disabled the update is required: leaving the window any other way
    // ends the program as "Avsluta" does.
    done(ui_->Button2->isEnabled() ? DialogCancelCode(objectName()) : mr::Abort);
}

void TForm3::Button1Click()
{
    if (worker_.joinable())
        return;
    for (QPushButton* b : {ui_->Button1, ui_->Button2, ui_->Button3})
        b->setEnabled(false);
    ui_->ProgressBar1->setRange(0, 100);
    ui_->ProgressBar1->setValue(0);
    finished_ = false;
    QPointer<TForm3> self(this);
    worker_ = std::thread([this, self, url = offer_.updatePath, http = http_] {
        server::HttpRequest request;
        request.url = url;
        request.maxBytes = kMaxInstallerBytes;
        // The bar moves in whole percents: only a change is sent to the window.
        request.progress = [this, self, shown = -1](qint64 done, qint64 total) mutable {
            const int percent = total > 0 ? static_cast<int>(std::min<qint64>(100, done * 100 / total)) : 0;
            if (percent != shown) {
                shown = percent;
                platform::HandOver(&downloadToken);
                QMetaObject::invokeMethod(qApp, [self, percent] {
                    platform::TakeOver(&downloadToken);
                    if (self)
                        self->progress(percent);
                }, Qt::QueuedConnection);
            }
            return !cancel_.load();
        };
        int status = 0;
        QByteArray body;
        QString error;
        try {
            const server::HttpResponse response = server::HttpClient(http).send(request);
            status = response.status;
            body = response.body;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        platform::HandOver(&downloadToken);
        QMetaObject::invokeMethod(qApp, [self, status, body, error] {
            platform::TakeOver(&downloadToken);
            if (self)
                self->completed(status, body, error);
        }, Qt::QueuedConnection);
    });
}

void TForm3::progress(int percent)
{
    // Without a content length the bar stays at 0 until the download completes.
    if (!finished_)
        ui_->ProgressBar1->setValue(percent);
}

void TForm3::completed(int status, const QByteArray& body, const QString& error)
{
    if (worker_.joinable())
        worker_.join();
    finished_ = true;
    if (!error.isEmpty() || status != 200) {
        DownloadFailed(QStringLiteral("Kan ej hämta ny version"));
        return;
    }
    ui_->ProgressBar1->setValue(ui_->ProgressBar1->maximum());
    // This platform cannot run the maker's installer: the file is kept for the user and the
    // download page, where the build for this platform is offered, opens in the browser.
    QSaveFile file(QDir(offer_.saveFolder).filePath(QStringLiteral("ResbokInstall.exe")));
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        DownloadFailed(QStringLiteral("Kan ej spara ny version"));
        return;
    }
    if (!platform::Desktop().Open(offer_.downloadPage) && showError_)
        showError_(platform::OpenFailedText(offer_.downloadPage) + QStringLiteral("\nDen nya versionen är sparad här:\n")
                   + QDir::toNativeSeparators(file.fileName()));
    done(mr::Yes);
    Q_EMIT downloadEnded();
}

void TForm3::DownloadFailed(const QString& text)
{
    ui_->ProgressBar1->setValue(0);
    if (showError_)
        showError_(text);
    done(mr::Cancel);
    Q_EMIT downloadEnded();
}

// --- About window -----------------------------------------------------------------------------

TForm5::TForm5(const AboutInfo& info, QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm5>())
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    ui_->Image1->setPixmap(QPixmap::fromImage(ResbokLogo(300)));
    ui_->Label1->setText(info.versionLine);
    ui_->Label2->setText(info.notice);
    ui_->Label3->setText(info.contact);
    ui_->Label5->setText(info.company);
    ui_->Label6->setText(info.street);
    ui_->Label7->setText(info.postTown);
    ui_->Label4->setText(info.email);
    ui_->Label9->setText(QDir::toNativeSeparators(info.dataFolder));
    ui_->Label11->setText(QString::number(info.places));
    ui_->Label13->setText(QString::number(info.lockedReadings));
    ui_->Label16->setText(info.largestStretch);
    ui_->Label17->setText(info.smallestStretch);
    ui_->Label19->setText(QString::number(info.fuelings));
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
    if (ui_->Label4->text().isEmpty())
        return;
    const QUrl mail(QStringLiteral("mailto:") + ui_->Label4->text());
    if (!platform::Desktop().Open(mail) && OpenFailed)
        OpenFailed(platform::OpenFailedText(mail));
}

void TForm5::Label9Click()
{
    const QUrl folder = QUrl::fromLocalFile(QDir::fromNativeSeparators(ui_->Label9->text()));
    if (!platform::Desktop().Open(folder) && OpenFailed)
        OpenFailed(platform::OpenFailedText(folder));
}

// --- Logo ------------------------------------------------------------------------------------

namespace {

QImage drawSvg(const QString& resource, int width)
{
    QSvgRenderer svg(resource);
    if (!svg.isValid() || width <= 0)
        return {};
    const QSize size = svg.defaultSize().scaled(width, width * 100, Qt::KeepAspectRatio);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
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
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TForm13::~TForm13() = default;

void TForm13::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownAt_.isValid()) {
        shownAt_ = clock_ ? clock_() : QDateTime::currentDateTime();
        Timer1->start();
    }
}

void TForm13::Timer1Timer()
{
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    if (!shownAt_.isValid() || shownAt_.msecsTo(now) < kLifetimeMs)
        return;
    Timer1->stop();
    // Closed after the current event has been handled; whoever holds it sees it gone.
    QTimer::singleShot(0, this, [this] {
        hide();
        deleteLater();
    });
}

void TForm13::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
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
    ui_->Memo1->appendPlainText(line);
}

void TForm44::Button1Click()
{
    ui_->Memo1->clear();
}

} // namespace resbok
