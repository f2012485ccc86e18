/*
 * Turns an errno, or the error text a file device reports, into a Swedish reason for a message.
 * Both public functions search one table from the top: the first compares numbers, the second
 * compares wording, building the system's words for each row's errno as it goes. A reason the
 * table lacks keeps its number and the system's words in the first case, and the device's own text
 * in the second.
 */
#include "platform/system_error_text.h"

#include <QCoreApplication>
#include <QFileDevice>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace resbok::platform {

namespace {

// QT_TRANSLATE_NOOP only marks a text for the translation tools, so a row holds the untranslated
// literal, and the lookup waits until a row is chosen.
struct Reason {
    int errnum;
    const char* text;
    // Null leaves the system's words as the row's only wording to compare with.
    const char* qtText;  // the framework's own English words for it, where it has its own
};

// The reasons a user can meet when the program reads or writes its files.
const Reason kReasons[] = {
    {EPERM, QT_TRANSLATE_NOOP("SystemError", "Åtgärden är inte tillåten"), nullptr},
    {EACCES, QT_TRANSLATE_NOOP("SystemError", "Åtkomst nekad"), "Permission denied"},
    {ENOENT, QT_TRANSLATE_NOOP("SystemError", "Filen eller mappen finns inte"), "No such file or directory"},
    {ENOSPC, QT_TRANSLATE_NOOP("SystemError", "Inget ledigt utrymme på enheten"), "No space left on device"},
    {EDQUOT, QT_TRANSLATE_NOOP("SystemError", "Diskkvoten är överskriden"), nullptr},
    {EROFS, QT_TRANSLATE_NOOP("SystemError", "Filsystemet är skrivskyddat"), nullptr},
    {EIO, QT_TRANSLATE_NOOP("SystemError", "In- eller utmatningsfel på enheten"), nullptr},
    {EEXIST, QT_TRANSLATE_NOOP("SystemError", "Filen finns redan"), nullptr},
    {ENOTDIR, QT_TRANSLATE_NOOP("SystemError", "En del av sökvägen är inte en mapp"), nullptr},
    {EISDIR, QT_TRANSLATE_NOOP("SystemError", "Är en mapp"), "file to open is a directory"},
    {ENOTEMPTY, QT_TRANSLATE_NOOP("SystemError", "Mappen är inte tom"), nullptr},
    {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemError", "Filnamnet är för långt"), nullptr},
    {EMFILE, QT_TRANSLATE_NOOP("SystemError", "För många öppna filer"), "Too many open files"},
    {ENFILE, QT_TRANSLATE_NOOP("SystemError", "För många öppna filer i systemet"), nullptr},
    {EFBIG, QT_TRANSLATE_NOOP("SystemError", "Filen är för stor"), nullptr},
    {ENOMEM, QT_TRANSLATE_NOOP("SystemError", "Slut på minne"), nullptr},
    {EBUSY, QT_TRANSLATE_NOOP("SystemError", "Enheten eller resursen är upptagen"), nullptr},
    {ETXTBSY, QT_TRANSLATE_NOOP("SystemError", "Filen används"), nullptr},
    {EXDEV, QT_TRANSLATE_NOOP("SystemError", "Filen kan inte flyttas mellan olika filsystem"), nullptr},
    {ELOOP, QT_TRANSLATE_NOOP("SystemError", "För många nivåer av symboliska länkar"), nullptr},
    {ENODEV, QT_TRANSLATE_NOOP("SystemError", "Enheten finns inte"), nullptr},
    {ENXIO, QT_TRANSLATE_NOOP("SystemError", "Enheten finns inte"), nullptr},
    {ESTALE, QT_TRANSLATE_NOOP("SystemError", "Filen finns inte längre på nätverksenheten"), nullptr},
    {EAGAIN, QT_TRANSLATE_NOOP("SystemError", "Resursen är tillfälligt otillgänglig"), nullptr},
    {EINTR, QT_TRANSLATE_NOOP("SystemError", "Avbrutet systemanrop"), nullptr},
    {EINVAL, QT_TRANSLATE_NOOP("SystemError", "Ogiltigt argument"), nullptr},
};

// The context must stay the one named in the table's markers, or the lookup finds nothing and the
// Swedish source text comes back.
QString tr(const char* text)
{
    return QCoreApplication::translate("SystemError", text);
}

// The words follow the process's locale, so they are built at each call and not stored in the
// table. The conversion copies them out of the C library's buffer.
QString systemWords(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum)).trimmed();
}

} // namespace

QString SystemErrorText(int errnum)
{
    for (const Reason& r : kReasons)
        if (r.errnum == errnum)
            return tr(r.text);
    // The system's words go in last, so a percent sign in them is not taken for a place marker. On
    // Linux with English messages, errno 9 gives "Systemfel 9 (Bad file descriptor)".
    return tr("Systemfel %1 (%2)").arg(errnum).arg(systemWords(errnum));
}

QString FileErrorText(const QFileDevice& file)
{
    // A file device keeps only the text of its reason: it is the system's words for an errno
    // (or the framework's own words, possibly already translated, for a few of them).
    const QString said = file.errorString().trimmed();
    for (const Reason& r : kReasons) {
        // Three wordings can match: the system's, the framework's English, and that English as
        // translated in the framework's own "QIODevice" context. "No space left on device" thus
        // still finds ENOSPC when the system's messages are in another language.
        if (said == systemWords(r.errnum)
            || (r.qtText
                && (said == QLatin1String(r.qtText) || said == QCoreApplication::translate("QIODevice", r.qtText))))
            return tr(r.text);
    }
    return said;
}

} // namespace resbok::platform
