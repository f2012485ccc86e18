/*
 * Keeps the quick purposes on disk and puts them into journal records. Loading and saving go
 * through one byte layout, in which the older file is simply the leading text block of the newer
 * one. A load always yields usable strings, falling back to the defaults, and its flags tell the
 * caller whether to create the file or show an error. Applying a purpose changes records in memory
 * only and reports what was touched.
 */
#include "journal/rules/purpose_strings.h"

#include "journal/rules/rules_handler.h"
#include "journal/records/text_field.h"
#include "platform/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace resbok {

namespace {

// One text on disk: 1024 UTF-16 units of two bytes, the last of them left for the NUL.
constexpr std::size_t kTextBytes = 2048;

// DefaultPurposeStrings loops over exactly six entries, so a change in their number must be made
// there too.
const char16_t* const kDefaults[] = {
    u"Kundbesök", u"Varuleverans", u"Installation", u"Service", u"Övernattning/Hotell", u"Lunch/Restaurang",
};

QString unreadable(const QString& name)
{
    return QStringLiteral("Filen %1 kunde inte läsas. Standardvärden för snabbval av ärende visas; "
                          "filen lämnas orörd tills du sparar nya snabbval.").arg(name);
}

} // namespace

// The limit of 4 also keeps the action within the type table that ApplyQuickPurpose indexes with
// it.
PurposeAction PurposeActionOf(std::uint8_t stored)
{
    return stored <= 4 ? static_cast<PurposeAction>(stored) : PurposeAction::Keep;
}

QByteArray encodePurposeStrings2(const PurposeStringsStruct2& p)
{
    QByteArray out(int(kPurposeStrings2Size), '\0');
    auto* b = reinterpret_cast<unsigned char*>(out.data());
    for (int n = 0; n < kQuickPurposeCount; ++n)
        for (std::size_t i = 0; i < 1024; ++i) {
            const char16_t c = p.Purpose[n][i];
            // Low byte first, written by hand, so the file is the same whatever the byte order of
            // the machine.
            b[n * kTextBytes + i * 2] = static_cast<unsigned char>(c & 0xFF);
            b[n * kTextBytes + i * 2 + 1] = static_cast<unsigned char>(c >> 8);
        }
    // The texts end at 20480; the actions take bytes 20480 to 20489, the hand-edit action 20490
    // and the spare byte 20491.
    for (int n = 0; n < kQuickPurposeCount; ++n)
        b[kPurposeStringsSize + n] = p.TravelType[n];
    b[kPurposeStringsSize + 10] = p.TravelType_X;
    b[kPurposeStringsSize + 11] = p.dummy;
    return out;
}

std::optional<PurposeStringsStruct2> decodePurposeStrings(const QByteArray& bytes)
{
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size != kPurposeStrings2Size && size != kPurposeStringsSize)
        return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    PurposeStringsStruct2 p;
    for (int n = 0; n < kQuickPurposeCount; ++n)
        for (std::size_t i = 0; i < 1024; ++i)
            p.Purpose[n][i] = char16_t(b[n * kTextBytes + i * 2] | (b[n * kTextBytes + i * 2 + 1] << 8));
    // The older form ends before these bytes, so they keep the struct's zeros, and zero means
    // Keep.
    if (size == kPurposeStrings2Size) {
        for (int n = 0; n < kQuickPurposeCount; ++n)
            p.TravelType[n] = b[kPurposeStringsSize + n];
        p.TravelType_X = b[kPurposeStringsSize + 10];
        p.dummy = b[kPurposeStringsSize + 11];
    }
    return p;
}

PurposeStringsStruct2 DefaultPurposeStrings()
{
    PurposeStringsStruct2 p;
    for (int n = 0; n < 6; ++n)
        StrToWchar(p.Purpose[n], QString::fromUtf16(kDefaults[n]));
    return p;
}

QString PurposeText(const PurposeStringsStruct2& p, int n)
{
    return n >= 0 && n < kQuickPurposeCount ? WcharToStr(p.Purpose[n]) : QString();
}

void SetPurposeText(PurposeStringsStruct2& p, int n, const QString& text)
{
    if (n < 0 || n >= kQuickPurposeCount)
        return;
    // StrToWchar leaves what follows the NUL untouched. Without this, the tail of a longer old
    // text would be saved to the file and make equal texts compare as different.
    p.Purpose[n].fill(0);
    StrToWchar(p.Purpose[n], text.left(1023));
}

PurposeStringsLoad LoadPurposeStrings(const WorkingFolder& folder)
{
    PurposeStringsLoad load;
    const QString dir = folder.GetWorkingPath();
    // The first file that exists decides the result: an unreadable newer file gives the defaults
    // and an error, and the older file is not tried.
    for (const QString& name : {QString::fromLatin1(kPurposeStrings2FileName), QString::fromLatin1(kPurposeStringsFileName)}) {
        const QString path = dir + name;
        if (!QFileInfo::exists(path))
            continue;
        BackupFile(folder, name, true);
        const std::size_t expected = name == QLatin1String(kPurposeStrings2FileName) ? kPurposeStrings2Size
                                                                                       : kPurposeStringsSize;
        QFile file(path);
        std::optional<PurposeStringsStruct2> read;
        // The size must fit the name, so a 20480-byte file under the newer name is refused even
        // though the decoder would accept it. A short read fails in the decoder.
        if (file.open(QIODevice::ReadOnly) && static_cast<std::size_t>(file.size()) == expected)
            read = decodePurposeStrings(file.read(qint64(expected)));
        if (read) {
            load.strings = *read;
        } else {
            // createFile stays false here, so the caller is not told to write the defaults over
            // the user's file.
            load.strings = DefaultPurposeStrings();
            load.error = unreadable(name);
        }
        return load;
    }
    load.strings = DefaultPurposeStrings();
    load.createFile = true;
    return load;
}

QString SavePurposeStrings(const WorkingFolder& folder, const PurposeStringsStruct2& p)
{
    const QString dir = folder.GetWorkingPath();
    const QByteArray bytes = encodePurposeStrings2(p);
    const QString newer = QString::fromLatin1(kPurposeStrings2FileName);
    const QString older = QString::fromLatin1(kPurposeStringsFileName);
    // The file that failed, and on the next line why.
    const auto failed = [](const QString& name, const platform::WriteResult& written) -> QString {
        return QStringLiteral("Kunde inte spara %1.").arg(name) + QStringLiteral("\r\n\r\n") + written.error;
    };
    // The newer file goes first because loading prefers it. If it fails, the older one is not
    // touched; if only the older one fails, the new strings are already stored despite the message
    // returned.
    BackupFile(folder, newer, false);
    if (const platform::WriteResult written = platform::writeFileAtomically(dir + newer, bytes); !written)
        return failed(newer, written);
    if (QFileInfo::exists(dir + older)) {
        BackupFile(folder, older, false);
        // The first 20480 bytes are the ten texts in the older layout, so no second encoder is
        // needed.
        if (const platform::WriteResult written = platform::writeFileAtomically(dir + older, bytes.left(int(kPurposeStringsSize)));
            !written)
            return failed(older, written);
    }
    return {};
}

QString QuickPurposeLabel(int n, const QString& text)
{
    if (text.isEmpty())
        return QString::number(n) + QLatin1Char(':');
    return QString::number(n) + QStringLiteral(": \"") + text + QLatin1Char('"');
}

QString QuickPurposeMenuText(int n, const QString& text)
{
    return QStringLiteral("Ärendesnabbval ") + QString::number(n) + QStringLiteral(" (") + text + QLatin1Char(')');
}

QuickPurposeOutcome ApplyQuickPurpose(std::vector<ResbokStruct>& records, qint64 first, qint64 last,
                                      const PurposeStringsStruct2& p, int n)
{
    QuickPurposeOutcome outcome;
    if (n < 0 || n >= kQuickPurposeCount || records.empty() || PurposeText(p, n).isEmpty())
        return outcome;
    const qint64 top = qint64(records.size()) - 1;
    // Out-of-range ends are pulled in: with five records, -3 to 9 becomes 0 to 4. A reversed span
    // stays reversed and is turned away below.
    first = std::clamp<qint64>(first, 0, top);
    last = std::clamp<qint64>(last, 0, top);
    if (last < first)
        return outcome;
    // Indexed by PurposeAction. The first slot only fills the place of Keep, which never reaches
    // the lookup.
    static constexpr t_type kTypes[] = {t_buisness, t_buisness, t_private, t_tax, t_ignore};
    const PurposeAction action = PurposeActionOf(p.TravelType[n]);
    if (action != PurposeAction::Keep) {
        SetManualTravelType(records, first, last, kTypes[int(action)]);
        outcome.typeChanged = true;
    }
    // Only the span asked for gets the text, even when the travel type was set more widely. The
    // whole field is copied, so nothing of a longer earlier purpose remains.
    for (qint64 i = first; i <= last; ++i)
        records[std::size_t(i)].purpose = p.Purpose[n];
    outcome.changed = true;
    return outcome;
}

} // namespace resbok
