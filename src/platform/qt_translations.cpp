#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <clocale>

namespace resbok::platform {

bool InstallQtTranslations(const QLocale& locale)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool loaded = false;
    // "qtbase" holds the widgets' texts; older packagings ship them in the one catalogue "qt".
    for (const char* name : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, QString::fromLatin1(name), QStringLiteral("_"), folder)
            && QCoreApplication::installTranslator(translator)) {
            loaded = true;
            break;
        }
        delete translator;
    }
    // Installed last, so asked first.
    if (locale.language() == QLocale::Swedish) {
        auto* own = new QTranslator(QCoreApplication::instance());
        if (own->load(QStringLiteral(":/translations/resbok_qt_sv.qm")) && QCoreApplication::installTranslator(own))
            loaded = true;
        else
            delete own;
    }
    return loaded;
}

SwedishSystemLocale::SwedishSystemLocale()
{
    hadAll_ = qEnvironmentVariableIsSet("LC_ALL");
    all_ = qgetenv("LC_ALL");
    qputenv("LC_ALL", "sv_SE.UTF-8");
    active_ = true;
}

void SwedishSystemLocale::finish()
{
    if (!active_)
        return;
    active_ = false;
    if (hadAll_)
        qputenv("LC_ALL", all_);
    else
        qunsetenv("LC_ALL");
    // The application object set the C library's locale from the Swedish environment (which may
    // not be installed); it takes the user's again.
    std::setlocale(LC_ALL, "");
}

} // namespace resbok::platform
