#pragma once
// Qt's own texts (file dialogs, standard buttons, the print dialog) in the user's language: the
// framework's translation catalogues from its translations folder (Debian: qt6-translations-l10n).

#include <QLocale>

namespace resbok::platform {

// Installs the catalogue for locale on the application; false when none was found (Qt's texts
// stay English then). Needs the application object.
bool InstallQtTranslations(const QLocale& locale);

} // namespace resbok::platform
