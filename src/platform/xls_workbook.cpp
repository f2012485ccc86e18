#include "platform/xls_workbook.h"

#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QHash>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace resbok::platform {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("XlsWorkbook", text);
}

// Record identifiers.
enum : quint16 {
    rBOF = 0x0809, rEOF = 0x000A, rCODEPAGE = 0x0042, rWINDOW1 = 0x003D, rFONT = 0x0031,
    rFORMAT = 0x041E, rXF = 0x00E0, rSTYLE = 0x0293, rBOUNDSHEET = 0x0085, rSST = 0x00FC,
    rCONTINUE = 0x003C, rDIMENSIONS = 0x0200, rCOLINFO = 0x007D, rWINDOW2 = 0x023E,
    rLABELSST = 0x00FD, rNUMBER = 0x0203, rBLANK = 0x0201,
};

constexpr int kMaxRecordData = 8224;

// Cell styles after the 15 style records: 15 default, 16 text with borders, 17 bold header
// with borders, 18.. numbers with borders by decimal count (0..kMaxDecimals).
constexpr int kXfDefault = 15;
constexpr int kXfText = 16;
constexpr int kXfHeader = 17;
constexpr int kXfNumber0 = 18;
constexpr int kMaxDecimals = 9;
constexpr int kFirstCustomFormat = 164;

class Bytes {
public:
    QByteArray data;
    void u8(quint8 v) { data.append(char(v)); }
    // A whole small record at once, from its fields already in order.
    void raw(const void* bytes, qsizetype n) { data.append(static_cast<const char*>(bytes), n); }
    void u16(quint16 v) { u8(v & 0xff); u8(v >> 8); }
    void u32(quint32 v) { u16(v & 0xffff); u16(v >> 16); }
    void utf16(const QString& s)
    {
        for (QChar c : s) u16(c.unicode());
    }
    void record(quint16 id, const Bytes& body)
    {
        u16(id); u16(quint16(body.data.size()));
        data.append(body.data);
    }
    // Text with an 8-bit length, always stored as UTF-16.
    void shortString(const QString& s) { u8(quint8(s.size())); u8(0x01); utf16(s); }
    void longString(const QString& s) { u16(quint16(s.size())); u8(0x01); utf16(s); }
};

void bof(Bytes& out, quint16 type)
{
    Bytes b;
    b.u16(0x0600); b.u16(type); b.u16(0x0DBB); b.u16(0x07CC); b.u32(0); b.u32(0x06);
    out.record(rBOF, b);
}

void font(Bytes& out, bool bold)
{
    Bytes b;
    b.u16(200); b.u16(0); b.u16(0x7FFF); b.u16(bold ? 700 : 400); b.u16(0);
    b.u8(0); b.u8(0); b.u8(0); b.u8(0);
    b.shortString(QStringLiteral("Arial"));
    out.record(rFONT, b);
}

void xf(Bytes& out, int fontIndex, int formatIndex, bool style, bool borders)
{
    Bytes b;
    b.u16(quint16(fontIndex));
    b.u16(quint16(formatIndex));
    b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style record has no parent
    b.u8(0x20);                     // general alignment, bottom
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0 : quint8(0x04 | 0x08 | 0x20));  // format, font and borders are the cell's own
    // Thin lines (style 1) on all four sides in the automatic colour 64.
    const quint32 lines = borders ? (1u | 1u << 4 | 1u << 8 | 1u << 12 | 64u << 16 | 64u << 23) : 0;
    const quint32 colours = borders ? (64u | 64u << 7) : 0;
    b.u32(lines);
    b.u32(colours);
    b.u16(0x20C0);  // no fill: pattern colours 64 and 65
    out.record(rXF, b);
}

QString formatOfDecimals(int decimals)
{
    return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

void appendUtf16(QByteArray& out, const QChar* chars, int n)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    out.append(reinterpret_cast<const char*>(chars), qsizetype(n) * 2);
#else
    for (int i = 0; i < n; ++i) {
        out.append(char(chars[i].unicode() & 0xff));
        out.append(char(chars[i].unicode() >> 8));
    }
#endif
}

// Little-endian fields of one cell record, built on the stack and appended at once.
struct CellRecord {
    unsigned char bytes[22];
    int size = 0;
    void u16(quint16 v) { bytes[size++] = v & 0xff; bytes[size++] = v >> 8; }
    void u32(quint32 v) { u16(v & 0xffff); u16(v >> 16); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        u32(quint32(bits)); u32(quint32(bits >> 32));
    }
};

// The shared-strings table, split into CONTINUE records where it outgrows one record. A string
// that does not fit whole is continued with its option byte repeated, as the format requires.
class SharedStrings {
public:
    explicit SharedStrings(qsizetype expected = 0) { index_.reserve(expected); }
    quint32 indexOf(const QString& s)
    {
        ++total_;
        auto it = index_.constFind(s);
        if (it != index_.constEnd())
            return *it;
        const quint32 i = quint32(strings_.size());
        index_.insert(s, i);
        strings_.push_back(s);
        return i;
    }

    void write(Bytes& out) const
    {
        std::vector<QByteArray> records;
        QByteArray current;
        current.reserve(kMaxRecordData);
        auto flush = [&] { records.push_back(current); current.clear(); };
        auto put16 = [&](quint16 v) { current.append(char(v & 0xff)); current.append(char(v >> 8)); };
        put16(quint16(total_ & 0xffff)); put16(quint16(total_ >> 16));
        put16(quint16(strings_.size() & 0xffff)); put16(quint16(strings_.size() >> 16));
        for (const QString& s : strings_) {
            if (current.size() + 3 + 2 > kMaxRecordData)  // header and at least one character
                flush();
            put16(quint16(s.size()));
            current.append(char(0x01));
            int done = 0;
            while (done < s.size()) {
                const int room = (kMaxRecordData - int(current.size())) / 2;
                if (room <= 0) {
                    flush();
                    current.append(char(0x01));
                    continue;
                }
                const int n = std::min<int>(room, int(s.size()) - done);
                appendUtf16(current, s.constData() + done, n);
                done += n;
            }
        }
        flush();
        for (std::size_t i = 0; i < records.size(); ++i) {
            Bytes b;
            b.data = records[i];
            out.record(i == 0 ? rSST : rCONTINUE, b);
        }
    }

private:
    QHash<QString, quint32> index_;
    std::vector<QString> strings_;
    quint32 total_ = 0;
};

int columnCountOf(const XlsSheet& sheet)
{
    int columns = 0;
    for (const QStringList& row : sheet.rows)
        columns = std::max(columns, int(row.size()));
    return columns;
}

// Columns whose data cells all show numbers (and at least one does).
std::vector<bool> numericColumns(const XlsSheet& sheet, int columns)
{
    std::vector<int> state(std::size_t(columns), 0);  // 0 unknown, 1 numbers so far, -1 text seen
    double value;
    int decimals;
    for (std::size_t r = std::size_t(std::max(sheet.headerRows, 0)); r < sheet.rows.size(); ++r) {
        const QStringList& row = sheet.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            if (state[std::size_t(c)] < 0 || row[c].isEmpty())
                continue;
            state[std::size_t(c)] = XlsNumberOfText(row[c], value, decimals) ? 1 : -1;
        }
    }
    std::vector<bool> numeric(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        numeric[std::size_t(c)] = state[std::size_t(c)] == 1;
    return numeric;
}

QByteArray sheetStream(const XlsSheet& sheet, bool first, SharedStrings& strings)
{
    const int columns = columnCountOf(sheet);
    const int rows = int(sheet.rows.size());
    const std::vector<bool> numeric = numericColumns(sheet, columns);
    std::vector<int> widths(std::size_t(columns), 0);

    Bytes cells;
    cells.data.reserve(qsizetype(rows) * columns * 18);
    for (int r = 0; r < rows; ++r) {
        const QStringList& row = sheet.rows[std::size_t(r)];
        const bool header = r < sheet.headerRows;
        for (int c = 0; c < columns; ++c) {
            const QString* text = c < row.size() ? &row[c] : nullptr;
            QString cut;
            if (text && text->size() > kXlsMaxCellChars) {
                cut = text->left(kXlsMaxCellChars);
                text = &cut;
            }
            const int length = text ? int(text->size()) : 0;
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], length);
            CellRecord rec;
            double value;
            int decimals;
            quint16 id;
            rec.u16(0); rec.u16(0);  // record header, filled below
            rec.u16(quint16(r)); rec.u16(quint16(c));
            if (length == 0) {
                id = rBLANK;
                rec.u16(header ? kXfHeader : kXfText);
            } else if (!header && numeric[std::size_t(c)] && XlsNumberOfText(*text, value, decimals)) {
                id = rNUMBER;
                rec.u16(quint16(kXfNumber0 + std::min(decimals, kMaxDecimals)));
                rec.f64(value);
            } else {
                id = rLABELSST;
                rec.u16(header ? kXfHeader : kXfText);
                rec.u32(strings.indexOf(*text));
            }
            const quint16 bodySize = quint16(rec.size - 4);
            rec.bytes[0] = id & 0xff; rec.bytes[1] = id >> 8;
            rec.bytes[2] = bodySize & 0xff; rec.bytes[3] = bodySize >> 8;
            cells.raw(rec.bytes, rec.size);
        }
    }

    Bytes out;
    bof(out, 0x0010);
    {
        Bytes b;
        b.u32(0); b.u32(quint32(rows)); b.u16(0); b.u16(quint16(columns)); b.u16(0);
        out.record(rDIMENSIONS, b);
    }
    for (int c = 0; c < columns; ++c) {
        // The longest text plus one character, as wide as the format allows at most.
        const int chars = std::min(widths[std::size_t(c)] + 1, kXlsMaxColumnWidthChars);
        Bytes b;
        b.u16(quint16(c)); b.u16(quint16(c)); b.u16(quint16(chars * 256)); b.u16(kXfDefault);
        b.u16(0); b.u16(0);
        out.record(rCOLINFO, b);
    }
    {
        Bytes b;
        b.u16(first ? 0x06B6 : 0x00B6); b.u16(0); b.u16(0); b.u16(64); b.u16(0);
        b.u16(0); b.u16(0); b.u32(0);
        out.record(rWINDOW2, b);
    }
    out.data.append(cells.data);
    out.record(rEOF, Bytes {});
    return out.data;
}

QByteArray workbookStream(const std::vector<XlsSheet>& sheets)
{
    qsizetype cells = 0;
    for (const XlsSheet& sheet : sheets)
        cells += qsizetype(sheet.rows.size()) * columnCountOf(sheet);
    SharedStrings strings(cells / 2);
    std::vector<QByteArray> sheetData;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheetData.push_back(sheetStream(sheets[i], i == 0, strings));

    Bytes globals;
    bof(globals, 0x0005);
    { Bytes b; b.u16(1200); globals.record(rCODEPAGE, b); }
    {
        Bytes b;
        b.u16(0); b.u16(0); b.u16(0x4000); b.u16(0x2000); b.u16(0x0038); b.u16(0); b.u16(0); b.u16(1);
        b.u16(0x0258);
        globals.record(rWINDOW1, b);
    }
    // Fonts 0..3 normal; the index 4 is never used by the format, so the bold font is index 5.
    for (int i = 0; i < 4; ++i)
        font(globals, false);
    font(globals, true);
    for (int d = 0; d <= kMaxDecimals; ++d) {
        Bytes b;
        b.u16(quint16(kFirstCustomFormat + d));
        b.longString(formatOfDecimals(d));
        globals.record(rFORMAT, b);
    }
    for (int i = 0; i < 15; ++i)
        xf(globals, 0, 0, true, false);
    xf(globals, 0, 0, false, false);           // 15
    xf(globals, 0, 0, false, true);            // 16 text
    xf(globals, 5, 0, false, true);            // 17 header
    for (int d = 0; d <= kMaxDecimals; ++d)    // 18.. numbers
        xf(globals, 0, kFirstCustomFormat + d, false, true);
    { Bytes b; b.u16(0x8000); b.u8(0); b.u8(0xFF); globals.record(rSTYLE, b); }

    // The sheet entries hold their sheet's offset in the stream, known once the globals' size is.
    std::vector<qsizetype> offsetPos;
    for (const XlsSheet& sheet : sheets) {
        Bytes b;
        b.u32(0); b.u8(0); b.u8(0); b.shortString(XlsSheetName(sheet.name));
        offsetPos.push_back(globals.data.size() + 4);
        globals.record(rBOUNDSHEET, b);
    }
    strings.write(globals);
    globals.record(rEOF, Bytes {});

    QByteArray stream = globals.data;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const quint32 offset = quint32(stream.size());
        for (int k = 0; k < 4; ++k)
            stream[offsetPos[i] + k] = char((offset >> (8 * k)) & 0xff);
        stream.append(sheetData[i]);
    }
    return stream;
}

QByteArray compoundFile(const QByteArray& workbook)
{
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    QByteArray result;
    if (ole) {
        GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
        bool ok = child && gsf_output_write(child, gsize(workbook.size()),
                                            reinterpret_cast<const guint8*>(workbook.constData()));
        if (child) {
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
        if (ok) {
            const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
            result = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(gsf_output_size(memory)));
        }
    }
    if (!gsf_output_is_closed(memory))  // the container closes its sink itself
        gsf_output_close(memory);
    g_object_unref(memory);
    return result;
}

} // namespace

QString XlsSheetName(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (QStringLiteral(":\\/?*[]").contains(c))
            c = QLatin1Char('_');
    out.truncate(kXlsMaxSheetNameChars);
    return out.isEmpty() ? QStringLiteral("Blad1") : out;
}

QString XlsLimitProblem(const std::vector<XlsSheet>& sheets)
{
    for (const XlsSheet& sheet : sheets) {
        if (sheet.rows.size() > std::size_t(kXlsMaxRows))
            return tr("Bladet \"%1\" har %2 rader; en xls-fil rymmer högst %3 rader per blad.")
                .arg(sheet.name).arg(sheet.rows.size()).arg(kXlsMaxRows);
        if (columnCountOf(sheet) > kXlsMaxColumns)
            return tr("Bladet \"%1\" har %2 kolumner; en xls-fil rymmer högst %3 kolumner per blad.")
                .arg(sheet.name).arg(columnCountOf(sheet)).arg(kXlsMaxColumns);
    }
    if (sheets.empty())
        return tr("Inget blad att skriva.");
    return {};
}

QByteArray XlsWorkbookBytes(const std::vector<XlsSheet>& sheets, QString* error)
{
    const QString problem = XlsLimitProblem(sheets);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return {};
    }
    QByteArray bytes = compoundFile(workbookStream(sheets));
    if (bytes.isEmpty() && error)
        *error = tr("Arbetsboken kunde inte byggas.");
    return bytes;
}

XlsResult WriteXlsWorkbook(const QString& path, const std::vector<XlsSheet>& sheets)
{
    QString error;
    const QByteArray bytes = XlsWorkbookBytes(sheets, &error);
    if (bytes.isEmpty())
        return {false, error};
    const WriteResult written = writeFileAtomically(path, bytes);
    if (!written)
        return {false, tr("Filen kunde inte skrivas (%1).").arg(written.error)};
    return {true, {}};
}

bool XlsNumberOfText(const QString& text, double& value, int& decimals)
{
    // -?digits[(,|.)digits]; nothing else (no group separators, no exponent, no units).
    const int n = int(text.size());
    if (n == 0 || n > 38)  // longer texts are no number a cell shows
        return false;
    int i = 0;
    if (i < n && text[i] == QLatin1Char('-'))
        ++i;
    const int intStart = i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i == intStart || i - intStart > 15)
        return false;
    decimals = 0;
    if (i < n && (text[i] == QLatin1Char(',') || text[i] == QLatin1Char('.'))) {
        const int fracStart = ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        decimals = i - fracStart;
        if (decimals == 0)
            return false;
    }
    if (i != n)
        return false;
    char plain[40];
    for (int k = 0; k < n; ++k)
        plain[k] = text[k] == QLatin1Char(',') ? '.' : char(text[k].unicode());
    const auto parsed = std::from_chars(plain, plain + n, value);
    return parsed.ec == std::errc() && parsed.ptr == plain + n;
}

} // namespace resbok::platform
