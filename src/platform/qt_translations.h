#pragma once
// Qt's own texts (file, print and page setup dialogs, standard buttons, context menus) in the
// user's language. For Swedish the program carries its own catalogue (translations/qt_sv.ts, built
// into the program); the framework's catalogue from its translations folder, where installed,
// answers what that one does not hold.

#include <QLocale>

namespace resbok::platform {

// Installs the catalogues for locale on the application; false when none was found (Qt's texts
// stay English then). Needs the application object.
bool InstallQtTranslations(const QLocale& locale);

// The framework reads the system's locale once, while the application object is made, and shows
// the file dialog's dates and sizes in it ("14 Dec 2026", "1 bytes" under an English or C
// locale). Made before the application object, this has the framework read Swedish; finished
// (right after the application object exists) it gives the process back the environment and C
// library locale it had, so that programs it starts and the C library see the user's settings.
class SwedishSystemLocale {
public:
    SwedishSystemLocale();
    ~SwedishSystemLocale() { finish(); }
    SwedishSystemLocale(const SwedishSystemLocale&) = delete;
    SwedishSystemLocale& operator=(const SwedishSystemLocale&) = delete;

    void finish();

private:
    bool active_ = false;
    bool hadAll_ = false;
    QByteArray all_;
};

} // namespace resbok::platform
