#include "platform/xls_workbook.h"

#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringView>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <functional>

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
    rLABELSST = 0x00FD, rNUMBER = 0x0203, rRK = 0x027E, rBLANK = 0x0201,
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

// Writes little-endian fields at a position of a buffer made once to the stream's full size;
// without a buffer it only counts, which is how that size is learnt: the same writers run
// twice, first counting, then writing.
class Cursor {
public:
    explicit Cursor(char* base = nullptr) : base_(base) {}
    qsizetype pos() const { return pos_; }
    bool writing() const { return base_ != nullptr; }
    void skip(qsizetype n) { pos_ += n; }
    void raw(const void* bytes, qsizetype n)
    {
        if (base_)
            std::memcpy(base_ + pos_, bytes, std::size_t(n));
        pos_ += n;
    }
    void u8(quint8 v)
    {
        if (base_)
            base_[pos_] = char(v);
        ++pos_;
    }
    void u16(quint16 v)
    {
        if (base_) {
            base_[pos_] = char(v & 0xff);
            base_[pos_ + 1] = char(v >> 8);
        }
        pos_ += 2;
    }
    void u32(quint32 v) { u16(quint16(v & 0xffff)); u16(quint16(v >> 16)); }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    // Characters as UTF-16, or one byte each where `narrow` (all of them below 256).
    void chars(const QChar* c, qsizetype n, bool narrow)
    {
        if (!base_) {
            pos_ += narrow ? n : 2 * n;
            return;
        }
        char* out = base_ + pos_;
        if (narrow) {
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(c[i].unicode());
            pos_ += n;
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            out[2 * i] = char(c[i].unicode() & 0xff);
            out[2 * i + 1] = char(c[i].unicode() >> 8);
        }
        pos_ += 2 * n;
    }
    // A record's header; its length is set by end() once the body is written.
    qsizetype begin(quint16 id)
    {
        u16(id);
        u16(0);
        return pos_;
    }
    void end(qsizetype bodyStart)
    {
        const auto length = quint16(pos_ - bodyStart);
        if (base_) {
            base_[bodyStart - 2] = char(length & 0xff);
            base_[bodyStart - 1] = char(length >> 8);
        }
    }

private:
    char* base_;
    qsizetype pos_ = 0;
};

bool narrowText(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

void bof(Cursor& out, quint16 type)
{
    const qsizetype b = out.begin(rBOF);
    out.u16(0x0600); out.u16(type); out.u16(0x0DBB); out.u16(0x07CC); out.u32(0); out.u32(0x06);
    out.end(b);
}

// Text with an 8-bit length.
void shortString(Cursor& out, const QString& s)
{
    const bool narrow = narrowText(s);
    out.u8(quint8(s.size()));
    out.u8(narrow ? 0x00 : 0x01);
    out.chars(s.constData(), s.size(), narrow);
}

void font(Cursor& out, bool bold)
{
    const qsizetype b = out.begin(rFONT);
    out.u16(200); out.u16(0); out.u16(0x7FFF); out.u16(bold ? 700 : 400); out.u16(0);
    out.u8(0); out.u8(0); out.u8(0); out.u8(0);
    shortString(out, QStringLiteral("Arial"));
    out.end(b);
}

void xf(Cursor& out, int fontIndex, int formatIndex, bool style, bool borders)
{
    const qsizetype b = out.begin(rXF);
    out.u16(quint16(fontIndex));
    out.u16(quint16(formatIndex));
    out.u16(style ? 0xFFF5 : 0x0001);  // locked; a style record has no parent
    out.u8(0x20);                     // general alignment, bottom
    out.u8(0);
    out.u8(0);
    out.u8(style ? 0 : quint8(0x04 | 0x08 | 0x20));  // format, font and borders are the cell's own
    // Thin lines (style 1) on all four sides in the automatic colour 64.
    const quint32 lines = borders ? (1u | 1u << 4 | 1u << 8 | 1u << 12 | 64u << 16 | 64u << 23) : 0;
    const quint32 colours = borders ? (64u | 64u << 7) : 0;
    out.u32(lines);
    out.u32(colours);
    out.u16(0x20C0);  // no fill: pattern colours 64 and 65
    out.end(b);
}

QString formatOfDecimals(int decimals)
{
    return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

// The shared-strings table: each text once, in the order first met, and the number of cells
// that use one. The texts are kept as the table stores them (one byte per character where all
// are below 256, UTF-16 otherwise), so the cells' own strings need not be kept.
class SharedStrings {
public:
    quint32 indexOf(QStringView s)
    {
        ++total_;
        const auto hash = quint32(qHash(s));
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
            const quint64 slot = slots_[k];
            if (slot == kEmpty)
                break;
            const auto i = quint32(slot);
            if (quint32(slot >> 32) == hash && same(strings_[i], s))
                return i;
        }
        const auto i = quint32(strings_.size());
        const bool narrow = narrowText(s);
        strings_.push_back({bytes_.size(), quint32(s.size()), hash, narrow});
        const qsizetype at = bytes_.size();
        bytes_.resize(at + (narrow ? s.size() : 2 * s.size()));
        Cursor(bytes_.data() + at).chars(s.data(), s.size(), narrow);
        if (strings_.size() * 2 > slots_.size())
            grow();
        else
            place(i);
        return i;
    }

    // Split into CONTINUE records where it outgrows one record. A string that does not fit whole
    // is continued with its option byte repeated, as the format requires.
    void write(Cursor& out) const
    {
        qsizetype body = out.begin(rSST);
        auto used = [&] { return out.pos() - body; };
        auto next = [&] {
            out.end(body);
            body = out.begin(rCONTINUE);
        };
        out.u32(total_);
        out.u32(quint32(strings_.size()));
        for (const Text& t : strings_) {
            const int width = t.narrow ? 1 : 2;
            if (used() + 3 + width > kMaxRecordData)  // header and at least one character
                next();
            out.u16(quint16(t.length));
            out.u8(t.narrow ? 0x00 : 0x01);
            const char* chars = bytes_.constData() + t.offset;
            qsizetype left = t.length;
            while (left > 0) {
                const qsizetype room = (kMaxRecordData - used()) / width;
                if (room <= 0) {
                    next();
                    out.u8(t.narrow ? 0x00 : 0x01);
                    continue;
                }
                const qsizetype n = std::min(room, left);
                out.raw(chars, n * width);
                chars += n * width;
                left -= n;
            }
        }
        out.end(body);
    }

private:
    static constexpr quint64 kEmpty = ~quint64(0);
    struct Text {
        qsizetype offset;  // in bytes_
        quint32 length;    // characters
        quint32 hash;
        bool narrow;  // every character below 256: stored one byte each
    };

    bool same(const Text& t, QStringView s) const
    {
        if (qsizetype(t.length) != s.size())
            return false;
        const char* stored = bytes_.constData() + t.offset;
        if (t.narrow)
            return QLatin1StringView(stored, s.size()) == s;
        for (qsizetype k = 0; k < s.size(); ++k)
            if (quint8(stored[2 * k]) != (s[k].unicode() & 0xff) || quint8(stored[2 * k + 1]) != (s[k].unicode() >> 8))
                return false;
        return true;
    }

    void place(quint32 i)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t k = strings_[i].hash & mask;
        while (slots_[k] != kEmpty)
            k = (k + 1) & mask;
        slots_[k] = quint64(strings_[i].hash) << 32 | i;
    }

    void grow()
    {
        slots_.assign(slots_.size() * 2, kEmpty);
        for (quint32 i = 0; i < strings_.size(); ++i)
            place(i);
    }

    // Open addressing, at most half full: each slot the text's hash and its index in strings_.
    std::vector<quint64> slots_ = std::vector<quint64>(1024, kEmpty);
    std::vector<Text> strings_;
    QByteArray bytes_;
    quint32 total_ = 0;
};

// A sheet's cells by row and column, whichever way the sheet holds them; a text longer than a
// cell holds is cut.
class SheetCells {
public:
    explicit SheetCells(const XlsSheet& sheet) : sheet_(sheet)
    {
        if (sheet.rows.empty() && sheet.cells.columns > 0 && sheet.cells.text) {
            source_ = true;
            columns_ = sheet.cells.columns;
            rows_ = std::max(sheet.cells.rows, 0);
            return;
        }
        rows_ = int(sheet.rows.size());
        for (const QStringList& row : sheet.rows)
            columns_ = std::max(columns_, int(row.size()));
    }
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The cell's text; `scratch` holds it when it has to be formed.
    QStringView at(int r, int c, QString& scratch) const
    {
        QStringView text;
        if (source_) {
            scratch.truncate(0);  // keeps its room
            sheet_.cells.text(r, c, scratch);
            text = scratch;
        } else {
            const QStringList& row = sheet_.rows[std::size_t(r)];
            if (c >= row.size())
                return {};
            text = row[c];
        }
        return text.size() > kXlsMaxCellChars ? text.first(kXlsMaxCellChars) : text;
    }

private:
    const XlsSheet& sheet_;
    bool source_ = false;
    int rows_ = 0;
    int columns_ = 0;
};

// A number a cell text shows, read once: its value, decimals, and the RK form (an integer, or
// an integer of hundredths) that holds exactly that value where one does.
struct CellNumber {
    double value = 0;
    int decimals = 0;
    bool rk = false;
    quint32 rkValue = 0;
};

// -?digits[(,|.)digits], up to 15 integer digits; nothing else (no group separators, no
// exponent, no units).
bool readNumber(QStringView text, CellNumber& out)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 38)  // longer texts are no number a cell shows
        return false;
    const char16_t* p = text.utf16();
    qsizetype i = 0;
    const bool negative = p[0] == u'-';
    if (negative)
        ++i;
    std::uint64_t digits = 0;
    int count = 0;
    const qsizetype intStart = i;
    for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i, ++count)
        digits = digits * 10 + (p[i] - u'0');  // wraps only past 19 digits, then unused
    if (i == intStart || i - intStart > 15)
        return false;
    int decimals = 0;
    if (i < n && (p[i] == u',' || p[i] == u'.')) {
        const qsizetype fracStart = ++i;
        for (; i < n && p[i] >= u'0' && p[i] <= u'9'; ++i, ++count)
            digits = digits * 10 + (p[i] - u'0');
        decimals = int(i - fracStart);
        if (decimals == 0)
            return false;
    }
    if (i != n)
        return false;
    out.decimals = decimals;
    out.rk = false;
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (count <= 15 && decimals <= 22) {
        // Digits below 10^15 and the power of ten are exact doubles: one correctly rounded
        // division, the same double as reading the text.
        const double magnitude = decimals == 0 ? double(digits) : double(digits) / kPow10[decimals];
        out.value = negative ? -magnitude : magnitude;
        // The RK forms: a 30-bit integer, or 30-bit hundredths divided by 100 when read (the
        // same correctly rounded quotient). Never for -0, which they cannot hold.
        if (decimals <= 2 && !(negative && digits == 0)) {
            const std::uint64_t scaled = decimals == 0 ? digits : digits * (decimals == 1 ? 10 : 1);
            if (scaled < (1u << 29)) {
                const auto v = negative ? -qint32(scaled) : qint32(scaled);
                out.rk = true;
                out.rkValue = quint32(v) << 2 | (decimals == 0 ? 2u : 3u);
            }
        }
        return true;
    }
    char plain[40];
    for (qsizetype k = 0; k < n; ++k)
        plain[k] = p[k] == u',' ? '.' : char(p[k]);
    const auto parsed = std::from_chars(plain, plain + n, out.value);
    return parsed.ec == std::errc() && parsed.ptr == plain + n;
}

// What each cell becomes, worked out once before the stream is laid out: a shared string's
// index, or one of the marks below; a number's value or RK form is kept in the order of its cells.
constexpr quint32 kBlankCell = 0xFFFFFFFF;
constexpr quint32 kNumberCell = 0xFFFFFF00;  // + the decimals shown (at most kMaxDecimals)
constexpr quint32 kRkCell = 0xFFFFFE00;      // the same, held in RK form
constexpr quint32 kFirstMark = kRkCell;

struct SheetPlan {
    int rows = 0;
    int columns = 0;
    int headerRows = 0;
    std::vector<int> widths;
    std::vector<quint32> cells;   // row by row, every column
    std::vector<quint64> values;  // the number cells' doubles (bits) or RK forms, in cell order
    qsizetype cellBytes = 0;      // the cell records' size in the stream
};

SheetPlan planSheet(const SheetCells& sheet, int headerRowsAsked, SharedStrings& strings)
{
    SheetPlan plan;
    plan.columns = sheet.columns();
    plan.rows = sheet.rows();
    plan.widths.assign(std::size_t(plan.columns), 0);
    plan.cells.resize(std::size_t(plan.rows) * std::size_t(plan.columns));
    plan.headerRows = std::clamp(headerRowsAsked, 0, plan.rows);

    // A column whose data cells all show numbers (and at least one does) is written as numbers.
    // Each text is formed and read once; should a column turn out not to be all numbers, its
    // cells read as numbers so far are formed again as texts at the end.
    std::vector<int> state(std::size_t(plan.columns), 0);  // 0 unknown, 1 numbers so far, -1 text seen
    std::vector<char> redo(std::size_t(plan.columns), 0);
    QString scratch;
    CellNumber number;
    quint32* cell = plan.cells.data();
    for (int r = 0; r < plan.rows; ++r) {
        const bool header = r < plan.headerRows;
        for (int c = 0; c < plan.columns; ++c, ++cell) {
            const QStringView text = sheet.at(r, c, scratch);
            int& width = plan.widths[std::size_t(c)];
            width = std::max(width, int(text.size()));
            int& column = state[std::size_t(c)];
            if (text.isEmpty()) {
                *cell = kBlankCell;
            } else if (!header && column >= 0 && readNumber(text, number)) {
                column = 1;
                const auto decimals = quint32(std::min(number.decimals, kMaxDecimals));
                *cell = (number.rk ? kRkCell : kNumberCell) + decimals;
                quint64 bits;
                std::memcpy(&bits, &number.value, 8);
                plan.values.push_back(number.rk ? number.rkValue : bits);
            } else {
                if (!header) {
                    if (column == 1)
                        redo[std::size_t(c)] = 1;
                    column = -1;
                }
                *cell = strings.indexOf(text);
            }
        }
    }
    if (std::find(redo.begin(), redo.end(), 1) != redo.end()) {
        std::size_t kept = 0;
        std::size_t next = 0;
        cell = plan.cells.data();
        for (int r = 0; r < plan.rows; ++r) {
            for (int c = 0; c < plan.columns; ++c, ++cell) {
                if (*cell < kFirstMark || *cell == kBlankCell)
                    continue;
                const quint64 value = plan.values[next++];
                if (state[std::size_t(c)] < 0)
                    *cell = strings.indexOf(sheet.at(r, c, scratch));
                else
                    plan.values[kept++] = value;
            }
        }
        plan.values.resize(kept);
    }
    for (const quint32 c : plan.cells)
        plan.cellBytes += c == kBlankCell ? 10 : c >= kNumberCell ? 18 : 14;
    return plan;
}

void writeSheet(Cursor& out, const SheetPlan& plan, bool first)
{
    bof(out, 0x0010);
    {
        const qsizetype b = out.begin(rDIMENSIONS);
        out.u32(0); out.u32(quint32(plan.rows)); out.u16(0); out.u16(quint16(plan.columns)); out.u16(0);
        out.end(b);
    }
    for (int c = 0; c < plan.columns; ++c) {
        // The longest text plus one character, as wide as the format allows at most.
        const int chars = std::min(plan.widths[std::size_t(c)] + 1, kXlsMaxColumnWidthChars);
        const qsizetype b = out.begin(rCOLINFO);
        out.u16(quint16(c)); out.u16(quint16(c)); out.u16(quint16(chars * 256)); out.u16(kXfDefault);
        out.u16(0); out.u16(0);
        out.end(b);
    }
    {
        const qsizetype b = out.begin(rWINDOW2);
        out.u16(first ? 0x06B6 : 0x00B6); out.u16(0); out.u16(0); out.u16(64); out.u16(0);
        out.u16(0); out.u16(0); out.u32(0);
        out.end(b);
    }
    if (!out.writing()) {
        out.skip(plan.cellBytes);
    } else {
        const quint32* cell = plan.cells.data();
        const quint64* value = plan.values.data();
        for (int r = 0; r < plan.rows; ++r) {
            const quint16 textStyle = r < plan.headerRows ? kXfHeader : kXfText;
            for (int c = 0; c < plan.columns; ++c, ++cell) {
                if (*cell == kBlankCell) {
                    out.u16(rBLANK); out.u16(6); out.u16(quint16(r)); out.u16(quint16(c)); out.u16(textStyle);
                } else if (*cell >= kNumberCell) {
                    const auto style = quint16(kXfNumber0 + int(*cell - kNumberCell));
                    out.u16(rNUMBER); out.u16(14); out.u16(quint16(r)); out.u16(quint16(c)); out.u16(style);
                    out.u32(quint32(*value)); out.u32(quint32(*value >> 32));
                    ++value;
                } else if (*cell >= kRkCell) {
                    const auto style = quint16(kXfNumber0 + int(*cell - kRkCell));
                    out.u16(rRK); out.u16(10); out.u16(quint16(r)); out.u16(quint16(c)); out.u16(style);
                    out.u32(quint32(*value));
                    ++value;
                } else {
                    out.u16(rLABELSST); out.u16(10); out.u16(quint16(r)); out.u16(quint16(c)); out.u16(textStyle);
                    out.u32(*cell);
                }
            }
        }
    }
    out.end(out.begin(rEOF));
}

void writeGlobals(Cursor& out, const std::vector<XlsSheet>& sheets, const std::vector<quint32>& sheetOffsets,
                  const SharedStrings& strings)
{
    bof(out, 0x0005);
    { const qsizetype b = out.begin(rCODEPAGE); out.u16(1200); out.end(b); }
    {
        const qsizetype b = out.begin(rWINDOW1);
        out.u16(0); out.u16(0); out.u16(0x4000); out.u16(0x2000); out.u16(0x0038); out.u16(0); out.u16(0); out.u16(1);
        out.u16(0x0258);
        out.end(b);
    }
    // Fonts 0..3 normal; the index 4 is never used by the format, so the bold font is index 5.
    for (int i = 0; i < 4; ++i)
        font(out, false);
    font(out, true);
    for (int d = 0; d <= kMaxDecimals; ++d) {
        const qsizetype b = out.begin(rFORMAT);
        out.u16(quint16(kFirstCustomFormat + d));
        const QString format = formatOfDecimals(d);
        out.u16(quint16(format.size()));
        out.u8(0x01);
        out.chars(format.constData(), format.size(), false);
        out.end(b);
    }
    for (int i = 0; i < 15; ++i)
        xf(out, 0, 0, true, false);
    xf(out, 0, 0, false, false);           // 15
    xf(out, 0, 0, false, true);            // 16 text
    xf(out, 5, 0, false, true);            // 17 header
    for (int d = 0; d <= kMaxDecimals; ++d)    // 18.. numbers
        xf(out, 0, kFirstCustomFormat + d, false, true);
    { const qsizetype b = out.begin(rSTYLE); out.u16(0x8000); out.u8(0); out.u8(0xFF); out.end(b); }
    // Each sheet entry holds its sheet's offset in the stream.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const qsizetype b = out.begin(rBOUNDSHEET);
        out.u32(sheetOffsets[i]); out.u8(0); out.u8(0);
        shortString(out, XlsSheetName(sheets[i].name));
        out.end(b);
    }
    strings.write(out);
    out.end(out.begin(rEOF));
}

// The workbook stream, laid out once: every part's size is counted first, then the parts are
// written into one buffer of the whole size.
QByteArray workbookStream(const std::vector<XlsSheet>& sheets)
{
    std::vector<SheetCells> cells;
    cells.reserve(sheets.size());
    for (const XlsSheet& sheet : sheets)
        cells.emplace_back(sheet);
    SharedStrings strings;
    std::vector<SheetPlan> plans;
    plans.reserve(sheets.size());
    for (std::size_t i = 0; i < sheets.size(); ++i)
        plans.push_back(planSheet(cells[i], sheets[i].headerRows, strings));

    std::vector<quint32> offsets(sheets.size(), 0);
    Cursor counting;
    writeGlobals(counting, sheets, offsets, strings);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        offsets[i] = quint32(counting.pos());
        writeSheet(counting, plans[i], i == 0);
    }
    QByteArray stream(counting.pos(), Qt::Uninitialized);
    Cursor out(stream.data());
    writeGlobals(out, sheets, offsets, strings);
    for (std::size_t i = 0; i < plans.size(); ++i)
        writeSheet(out, plans[i], i == 0);
    Q_ASSERT(out.pos() == stream.size());
    return stream;
}

// The compound file holding the workbook stream, built by libgsf in memory; `use` gets its bytes
// while they are there. False when libgsf fails.
bool withCompoundFile(const QByteArray& workbook, const std::function<void(const QByteArray&)>& use)
{
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    bool ok = false;
    if (ole) {
        GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
        ok = child && gsf_output_write(child, gsize(workbook.size()),
                                       reinterpret_cast<const guint8*>(workbook.constData()));
        if (child) {
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
        }
        ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
        g_object_unref(ole);
        if (ok) {
            const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
            // The bytes stay libgsf's: no copy of the whole file is made to hand them on.
            use(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(gsf_output_size(memory))));
        }
    }
    if (!gsf_output_is_closed(memory))  // the container closes its sink itself
        gsf_output_close(memory);
    g_object_unref(memory);
    return ok;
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
        const SheetCells cells(sheet);
        if (cells.rows() > kXlsMaxRows)
            return tr("Bladet \"%1\" har %2 rader; en xls-fil rymmer högst %3 rader per blad.")
                .arg(sheet.name).arg(cells.rows()).arg(kXlsMaxRows);
        if (cells.columns() > kXlsMaxColumns)
            return tr("Bladet \"%1\" har %2 kolumner; en xls-fil rymmer högst %3 kolumner per blad.")
                .arg(sheet.name).arg(cells.columns()).arg(kXlsMaxColumns);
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
    QByteArray bytes;
    withCompoundFile(workbookStream(sheets), [&](const QByteArray& file) { bytes = QByteArray(file.constData(), file.size()); });
    if (bytes.isEmpty() && error)
        *error = tr("Arbetsboken kunde inte byggas.");
    return bytes;
}

XlsResult WriteXlsWorkbook(const QString& path, const std::vector<XlsSheet>& sheets)
{
    const QString problem = XlsLimitProblem(sheets);
    if (!problem.isEmpty())
        return {false, problem};
    WriteResult written;
    if (!withCompoundFile(workbookStream(sheets), [&](const QByteArray& file) { written = writeFileAtomically(path, file); }))
        return {false, tr("Arbetsboken kunde inte byggas.")};
    if (!written)
        return {false, tr("Filen kunde inte skrivas (%1).").arg(written.error)};
    return {true, {}};
}

bool XlsNumberOfText(QStringView text, double& value, int& decimals)
{
    CellNumber number;
    if (!readNumber(text, number))
        return false;
    value = number.value;
    decimals = number.decimals;
    return true;
}

} // namespace resbok::platform
