#pragma once
// The windows around the program itself: the update window "Ny version finns" (TForm3), the
// about window "Om Resbok" (TForm5), the splash window shown while the program starts
// (TForm13) and the debug window (TForm44).

#include "dialogs/resbok_dialog.h"

#include <QDateTime>
#include <QImage>
#include <QDialog>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

namespace Ui {
class TForm3;
class TForm5;
class TForm13;
class TForm44;
} // namespace Ui

namespace resbok {

// The platform this build runs on, as the about and splash windows name it.
inline constexpr const char kPlatformName[] = "Linux 64-bit";

// "Resbok, Version 7.0.24 261111 BETA Linux 64-bit" from the program's own caption.
QString AboutVersionLine(const QString& caption);
// The splash window's product line.
QString SplashProductLine();
// The program's own logo (the icon beside its name) and its icon, drawn at the given width.
QImage ResbokLogo(int width);
QImage ResbokIcon(int width);

// --- Update window

struct UpdateOffer {
    bool continueAllowed = true;  // "Fortsätt ändå" may be chosen
    bool installAllowed = true;   // "Installera" may be chosen
    QString label;                // the note; empty keeps the designed text
    QUrl downloadPage;            // where the new version for this platform is offered
    bool endsAfterInstall = false; // this build is below the server's minimum version
};

// The answers: Continue (11) goes on without updating; Yes (6) "Installera" sent the user to the
// download page in the browser (a failure is told through showError, also after the window has
// closed; showError must outlive it) and the program goes on, or ends when the offer says so:
// then the window answers once the desktop has, with the buttons but "Avsluta" disabled meanwhile.
// Abort (3) "Avsluta" ends the program. While "Fortsätt ändå" is disabled, Escape gives Abort as
// "Avsluta" does, never Continue.
// The maker's installer cannot run on this platform, so nothing is downloaded here: the download
// page offers the build for this platform.
class TForm3 final : public ResbokDialog {
    Q_OBJECT

public:
    // showError: shows a failure to open the download page.
    TForm3(UpdateOffer offer, std::function<void(const QString&)> showError, QWidget* parent = nullptr);
    ~TForm3() override;

    void Button1Click();          // "Installera": the download page in the browser
    void reject() override;

    Ui::TForm3* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm3> ui_;
    UpdateOffer offer_;
    std::function<void(const QString&)> showError_;
};

// --- About window

struct AboutInfo {
    QString versionLine;          // AboutVersionLine of the caption
    QString notice;               // the maker's notice line
    QString contact, company, street, postTown, email;
    QString dataFolder;
    int places = 0;
    int lockedReadings = 0;
    QString largestStretch, smallestStretch;  // empty when the scaling gave none
    int fuelings = 0;
};

class TForm5 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm5(const AboutInfo& info, QWidget* parent = nullptr);
    ~TForm5() override;

    void Label4Click();           // a new mail to the maker
    void Label9Click();           // the data folder in the file manager
    Ui::TForm5* ui() const { return ui_.get(); }
    // Told what the desktop could not open (no mail program, no file manager), whenever the
    // desktop answers: it may be called after this window has closed.
    std::function<void(const QString&)> OpenFailed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm5> ui_;
};

// --- Splash window

// Closes itself (queued) at the first Timer1 tick at or after 10 s from when it was shown; a click
// hides it at once. The clock is injectable.
class TForm13 final : public QWidget {
    Q_OBJECT

public:
    // notice: the maker's notice line under the product line.
    explicit TForm13(const QString& notice = {}, std::function<QDateTime()> clock = {}, QWidget* parent = nullptr);
    ~TForm13() override;

    static constexpr int kLifetimeMs = 10000;
    void Timer1Timer();
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Ui::TForm13> ui_;
    std::function<QDateTime()> clock_;
    QDateTime shownAt_;
};

// --- Debug window: a memo that follows its last line, and "Rensa". No command shows it.

class TForm44 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm44(QWidget* parent = nullptr);
    ~TForm44() override;

    void AppendLine(const QString& line);
    void Button1Click();          // "Rensa"
    Ui::TForm44* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm44> ui_;
};

} // namespace resbok
