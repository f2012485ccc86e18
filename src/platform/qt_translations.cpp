#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace resbok::platform {

namespace {

// Texts of Qt 6's own dialogs that the Swedish catalogue of the distribution's Qt (6.4, the older
// all-in-one "qt_sv") does not hold yet: the standard buttons and the file dialog's toolbar.
// Asked first; what is not here goes on to the catalogue.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QString, QString> texts = {
            {QStringLiteral("QPlatformTheme|OK"), QStringLiteral("OK")},
            {QStringLiteral("QPlatformTheme|Save"), QStringLiteral("Spara")},
            {QStringLiteral("QPlatformTheme|Save All"), QStringLiteral("Spara alla")},
            {QStringLiteral("QPlatformTheme|Open"), QStringLiteral("Öppna")},
            {QStringLiteral("QPlatformTheme|&Yes"), QStringLiteral("&Ja")},
            {QStringLiteral("QPlatformTheme|Yes to &All"), QStringLiteral("Ja till &alla")},
            {QStringLiteral("QPlatformTheme|&No"), QStringLiteral("&Nej")},
            {QStringLiteral("QPlatformTheme|N&o to All"), QStringLiteral("N&ej till alla")},
            {QStringLiteral("QPlatformTheme|Abort"), QStringLiteral("Avbryt")},
            {QStringLiteral("QPlatformTheme|Retry"), QStringLiteral("Försök igen")},
            {QStringLiteral("QPlatformTheme|Ignore"), QStringLiteral("Ignorera")},
            {QStringLiteral("QPlatformTheme|Close"), QStringLiteral("Stäng")},
            {QStringLiteral("QPlatformTheme|Cancel"), QStringLiteral("Avbryt")},
            {QStringLiteral("QPlatformTheme|Discard"), QStringLiteral("Förkasta")},
            {QStringLiteral("QPlatformTheme|Don't Save"), QStringLiteral("Spara inte")},
            {QStringLiteral("QPlatformTheme|Close without Saving"), QStringLiteral("Stäng utan att spara")},
            {QStringLiteral("QPlatformTheme|Help"), QStringLiteral("Hjälp")},
            {QStringLiteral("QPlatformTheme|Apply"), QStringLiteral("Verkställ")},
            {QStringLiteral("QPlatformTheme|Reset"), QStringLiteral("Återställ")},
            {QStringLiteral("QPlatformTheme|Restore Defaults"), QStringLiteral("Återställ standardvärden")},
            {QStringLiteral("QFileDialog|Look in:"), QStringLiteral("Leta i:")},
            {QStringLiteral("QFileDialog|Back"), QStringLiteral("Bakåt")},
            {QStringLiteral("QFileDialog|Forward"), QStringLiteral("Framåt")},
            {QStringLiteral("QFileDialog|Parent Directory"), QStringLiteral("Överordnad mapp")},
            {QStringLiteral("QFileDialog|Create New Folder"), QStringLiteral("Skapa ny mapp")},
            {QStringLiteral("QFileDialog|List View"), QStringLiteral("Listvy")},
            {QStringLiteral("QFileDialog|Detail View"), QStringLiteral("Detaljvy")},
            {QStringLiteral("QFileDialog|Files of type:"), QStringLiteral("Filer av typen:")},
            {QStringLiteral("QFileDialog|File &name:"), QStringLiteral("Fil&namn:")},
            {QStringLiteral("QFileDialog|Directory:"), QStringLiteral("Mapp:")},
            {QStringLiteral("QFileDialog|Computer"), QStringLiteral("Dator")},
            {QStringLiteral("QFileSystemModel|Computer"), QStringLiteral("Dator")},
        };
        return texts.value(QLatin1String(context) + QLatin1Char('|') + QString::fromUtf8(source));
    }
};

} // namespace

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
    if (loaded && locale.language() == QLocale::Swedish)
        QCoreApplication::installTranslator(new MissingQtTexts(QCoreApplication::instance()));
    return loaded;
}

} // namespace resbok::platform
