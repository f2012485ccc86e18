#include "platform/xls_workbook.h"

#include "platform/atomic_file.h"

#include <QCoreApplication>
#include <QThread>
#include <QStringView>


#include <algorithm>
#include <charconv>
#include <atomic>
#include <thread>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>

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
    rLABELSST = 0x00FD, rNUMBER = 0x0203, rRK = 0x027E, rBLANK = 0x0201, rMULRK = 0x00BD, rMULBLANK = 0x00BE,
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

// Writes little-endian fields in order. Without a buffer it only counts, which is how a part's
// size is learnt: the same writers run twice, first counting, then writing. A writing cursor
// fills its buffer and hands it on to `flush` whenever it is full (and at finish()), so a large
// file goes out through one small buffer used again and again; without `flush` the buffer must
// hold everything written. A record is always whole in the buffer while it is written, so its
// length can be set when it ends.
class Cursor {
public:
    using Flush = std::function<bool(const char*, qsizetype)>;
    Cursor() = default;
    Cursor(char* buffer, qsizetype capacity, Flush flush = {})
        : base_(buffer), capacity_(capacity), flush_(std::move(flush))
    {
    }
    qsizetype pos() const { return done_ + fill_; }
    bool writing() const { return base_ != nullptr; }
    // Hands on what is left in the buffer; false when a hand-over failed.
    bool finish()
    {
        flush();
        return ok_;
    }
    // Room for n more bytes in the buffer (n at most its capacity). A buffer without a
    // hand-over is made to hold everything.
    void room(qsizetype n)
    {
        if (fill_ + n > capacity_ && flush_)
            flush();
    }
    void skip(qsizetype n)
    {
        Q_ASSERT(!base_);
        fill_ += n;
    }
    void raw(const void* bytes, qsizetype n)
    {
        if (!base_) {
            fill_ += n;
            return;
        }
        const char* from = static_cast<const char*>(bytes);
        while (n > 0) {
            room(1);
            const qsizetype part = flush_ ? std::min(n, capacity_ - fill_) : n;
            std::memcpy(base_ + fill_, from, std::size_t(part));
            fill_ += part;
            from += part;
            n -= part;
        }
    }
    void zeros(qsizetype n)
    {
        if (!base_) {
            fill_ += n;
            return;
        }
        while (n > 0) {
            room(1);
            const qsizetype part = flush_ ? std::min(n, capacity_ - fill_) : n;
            std::memset(base_ + fill_, 0, std::size_t(part));
            fill_ += part;
            n -= part;
        }
    }
    void u8(quint8 v)
    {
        room(1);
        if (base_)
            base_[fill_] = char(v);
        ++fill_;
    }
    void u16(quint16 v)
    {
        room(2);
        if (base_) {
            base_[fill_] = char(v & 0xff);
            base_[fill_ + 1] = char(v >> 8);
        }
        fill_ += 2;
    }
    void u32(quint32 v)
    {
        room(4);
        if (base_) {
            base_[fill_] = char(v & 0xff);
            base_[fill_ + 1] = char(v >> 8);
            base_[fill_ + 2] = char(v >> 16);
            base_[fill_ + 3] = char(v >> 24);
        }
        fill_ += 4;
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    // Characters as UTF-16, or one byte each where `narrow` (all of them below 256); inside a
    // record, so they fit the buffer.
    void chars(const QChar* c, qsizetype n, bool narrow)
    {
        const qsizetype bytes = narrow ? n : 2 * n;
        if (!base_) {
            fill_ += bytes;
            return;
        }
        room(bytes);
        charsAt(base_ + fill_, c, n, narrow);
        fill_ += bytes;
    }
    static void charsAt(char* out, const QChar* c, qsizetype n, bool narrow)
    {
        if (narrow) {
            for (qsizetype i = 0; i < n; ++i)
                out[i] = char(c[i].unicode());
            return;
        }
        for (qsizetype i = 0; i < n; ++i) {
            out[2 * i] = char(c[i].unicode() & 0xff);
            out[2 * i + 1] = char(c[i].unicode() >> 8);
        }
    }
    // Room for at most n bytes, filled by the caller straight in the buffer; then filled() says
    // how many it wrote.
    char* claim(qsizetype n)
    {
        room(n);
        return base_ + fill_;
    }
    void filled(qsizetype n) { fill_ += n; }
    // A record's header; its length is set by end() once the body is written. The largest body
    // the format allows fits the buffer behind it.
    qsizetype begin(quint16 id)
    {
        room(4 + kMaxRecordData);
        u16(id);
        u16(0);
        return pos();
    }
    void end(qsizetype bodyStart)
    {
        const auto length = quint16(pos() - bodyStart);
        if (base_) {
            char* body = base_ + (bodyStart - done_);
            body[-2] = char(length & 0xff);
            body[-1] = char(length >> 8);
        }
    }

private:
    void flush()
    {
        if (!base_ || !flush_ || fill_ == 0)
            return;
        if (ok_)
            ok_ = flush_(base_, fill_);
        done_ += fill_;
        fill_ = 0;
    }

    char* base_ = nullptr;
    qsizetype capacity_ = 0;
    Flush flush_;
    qsizetype done_ = 0;  // bytes handed on
    qsizetype fill_ = 0;  // bytes in the buffer (or counted)
    bool ok_ = true;
};

// Little-endian fields written straight into a buffer with room for them.
struct RecordBytes {
    char* p;
    void u16(quint16 v)
    {
        p[0] = char(v & 0xff);
        p[1] = char(v >> 8);
        p += 2;
    }
    void u32(quint32 v)
    {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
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
    // Height in twips, the options (bit 0: bold; readers go by it as well as by the weight),
    // the automatic colour, the weight, no escapement.
    out.u16(200); out.u16(bold ? 0x0001 : 0x0000); out.u16(0x7FFF); out.u16(bold ? 700 : 400); out.u16(0);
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

// A text in the form the shared-strings table stores it: an option byte (0: one byte a
// character, all of them below 256; 1: UTF-16), then the characters.
void appendStoredText(std::vector<char>& out, QStringView s)
{
    // One byte a character first; should a character be 256 or above, UTF-16 instead.
    const std::size_t at = out.size();
    const auto n = std::size_t(s.size());
    out.resize(at + 1 + n);
    char* narrow = out.data() + at + 1;
    const char16_t* c = s.utf16();
    char16_t high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        narrow[i] = char(c[i]);
        high |= c[i];
    }
    out[at] = 0x00;
    if (high > 0xff) {
        out.resize(at + 1 + 2 * n);
        out[at] = 0x01;
        Cursor::charsAt(out.data() + at + 1, s.data(), s.size(), false);
    }
}

// A hash of a stored text, eight bytes at a time.
quint32 storedTextHash(const char* p, std::size_t n)
{
    quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(n);
    auto mix = [&h](quint64 word) {
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        mix(word);
    }
    if (n > 0) {
        quint64 word = 0;
        std::memcpy(&word, p, n);
        mix(word);
    }
    h *= 0x94D049BB133111EBull;
    return quint32(h ^ (h >> 32));
}

// The shared-strings table: each text once, in the order first met, and the number of cells
// that use one. The texts are kept one after another in the table's own form, so the cells' own
// strings need not be kept and the table is written by plain copies.
class SharedStrings {
public:
    // Room for as many texts as there are cells (up to a million), so the table never moves what
    // it holds while it grows: reserved memory that is never used is never touched.
    void reserveFor(qsizetype cells)
    {
        const auto n = std::size_t(std::min<qsizetype>(cells, 1 << 20));
        starts_.reserve(n);
        bytes_.reserve(n * 16);
    }

    // The index of a stored text (`size` bytes with its option byte, `hash` its storedTextHash).
    quint32 indexOf(const char* text, std::size_t size, quint32 hash)
    {
        ++total_;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
            const quint64 slot = slots_[k];
            if (slot == kEmpty)
                break;
            const auto i = quint32(slot);
            if (quint32(slot >> 32) == hash && sizeOf(i) == size && std::memcmp(bytes_.data() + starts_[i], text, size) == 0)
                return i;
        }
        const auto i = quint32(starts_.size());
        starts_.push_back(bytes_.size());
        bytes_.insert(bytes_.end(), text, text + size);
        if (starts_.size() * 2 > slots_.size())
            grow();
        else
            place(i, hash);
        return i;
    }

    quint32 indexOf(QStringView s)
    {
        scratch_.clear();
        appendStoredText(scratch_, s);
        return indexOf(scratch_.data(), scratch_.size(), storedTextHash(scratch_.data(), scratch_.size()));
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
        out.u32(quint32(starts_.size()));
        for (quint32 i = 0; i < starts_.size(); ++i) {
            const char* chars = bytes_.data() + starts_[i];
            const quint8 option = quint8(*chars++);
            const int width = option == 0 ? 1 : 2;
            const auto length = qsizetype(sizeOf(i) - 1) / width;
            if (used() + 3 + width > kMaxRecordData)  // header and at least one character
                next();
            out.u16(quint16(length));
            out.u8(option);
            qsizetype left = length;
            while (left > 0) {
                const qsizetype room = (kMaxRecordData - used()) / width;
                if (room <= 0) {
                    next();
                    out.u8(option);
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

    std::size_t sizeOf(quint32 i) const
    {
        return (i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size()) - starts_[i];
    }

    void place(quint32 i, quint32 hash)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t k = hash & mask;
        while (slots_[k] != kEmpty)
            k = (k + 1) & mask;
        slots_[k] = quint64(hash) << 32 | i;
    }

    void grow()
    {
        std::vector<quint64> old(slots_.size() * 2, kEmpty);
        old.swap(slots_);
        for (const quint64 slot : old)
            if (slot != kEmpty)
                place(quint32(slot), quint32(slot >> 32));
    }

    // Open addressing, at most half full: each slot the text's hash and its index.
    std::vector<quint64> slots_ = std::vector<quint64>(1024, kEmpty);
    std::vector<std::size_t> starts_;  // each text's option byte in bytes_
    std::vector<char> bytes_;
    std::vector<char> scratch_;
    quint32 total_ = 0;
};

// A sheet's cells by row and column, whichever way the sheet holds them; a text longer than a
// cell holds is cut.
class SheetCells {
public:
    explicit SheetCells(const XlsSheet& sheet) : sheet_(sheet)
    {
        if (sheet.rows.empty() && sheet.cells.columns > 0 && (sheet.cells.text || sheet.cells.reader)) {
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
    // Whether readers of their own may form the texts on several threads at once.
    bool manyReaders() const { return !source_ || sheet_.cells.reader; }

    // Reads the cells for one thread: the texts of a source are formed into a string it keeps.
    class Reader {
    public:
        QStringView at(int r, int c)
        {
            QStringView text;
            if (text_) {
                scratch_.truncate(0);  // keeps its room
                text_(r, c, scratch_);
                text = scratch_;
            } else {
                const QStringList& row = sheet_->rows[std::size_t(r)];
                if (c >= row.size())
                    return {};
                text = row[c];
            }
            return text.size() > kXlsMaxCellChars ? text.first(kXlsMaxCellChars) : text;
        }

    private:
        friend class SheetCells;
        const XlsSheet* sheet_ = nullptr;
        XlsCellSource::Text text_;
        QString scratch_;
    };
    // A reader; made on the calling thread, used on one thread at a time.
    Reader reader() const
    {
        Reader r;
        r.sheet_ = &sheet_;
        if (source_)
            r.text_ = sheet_.cells.reader ? sheet_.cells.reader() : XlsCellSource::Text();
        if (source_ && !r.text_)
            r.text_ = sheet_.cells.text;
        return r;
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
// index, or one of the marks below; the number cells' RK forms and doubles are kept apart, each
// in the order of their cells.
constexpr quint32 kBlankCell = 0xFFFFFFFF;
constexpr quint32 kNumberCell = 0xFFFFFF00;  // + the decimals shown (at most kMaxDecimals)
constexpr quint32 kRkCell = 0xFFFFFE00;      // the same, held in RK form
constexpr quint32 kTextCell = 0xFFFFFD00;    // a text formed, not yet in the shared strings

// How many cells from column c on go into one record: a run of blanks (MULBLANK) or of numbers
// in RK form (MULRK) up to the row's end; 1 for any other cell.
int runOf(const quint32* row, int c, int columns)
{
    const quint32 first = row[c];
    const bool blank = first == kBlankCell;
    if (!blank && (first < kRkCell || first >= kNumberCell))
        return 1;
    int end = c + 1;
    if (blank) {
        while (end < columns && row[end] == kBlankCell)
            ++end;
    } else {
        while (end < columns && row[end] >= kRkCell && row[end] < kNumberCell)
            ++end;
    }
    return end - c;
}

struct SheetPlan {
    int rows = 0;
    int columns = 0;
    int headerRows = 0;
    std::vector<int> widths;
    std::vector<quint32> cells;    // row by row, every column
    std::vector<quint32> rk;       // the RK cells' values, in cell order
    std::vector<quint64> doubles;  // the other number cells' doubles (bits), in cell order
    qsizetype cellBytes = 0;       // the cell records' size in the stream
};

// A range of rows formed by one thread: each cell's mark goes straight into the plan's table;
// the texts (in the shared strings' form, with their hashes) and the numbers wait here, in cell
// order, until the range's turn comes to join the plan.
struct RowRange {
    int first = 0;
    int end = 0;
    std::vector<char> texts;  // per text cell: hash (4 bytes), size (4 bytes), the stored text
    std::vector<quint32> rk;
    std::vector<quint64> doubles;
    std::vector<int> widths;       // per column: the longest text
    std::vector<char> textSeen;    // per column: a data cell that is no number
    std::vector<char> numberSeen;  // per column: a data cell that is a number
};

// Forms the texts of a range's rows. Whether a cell is a number depends on its text alone (a
// header cell is always text); which columns stay numbers is decided once every range is in.
void formRows(SheetCells::Reader& reader, RowRange& range, int columns, int headerRows, quint32* cells)
{
    range.texts.clear();
    range.rk.clear();
    range.doubles.clear();
    range.widths.assign(std::size_t(columns), 0);
    range.textSeen.assign(std::size_t(columns), 0);
    range.numberSeen.assign(std::size_t(columns), 0);
    CellNumber number;
    quint32* cell = cells + std::size_t(range.first) * std::size_t(columns);
    for (int r = range.first; r < range.end; ++r) {
        const bool header = r < headerRows;
        for (int c = 0; c < columns; ++c, ++cell) {
            const QStringView text = reader.at(r, c);
            int& width = range.widths[std::size_t(c)];
            width = std::max(width, int(text.size()));
            if (text.isEmpty()) {
                *cell = kBlankCell;
            } else if (!header && readNumber(text, number)) {
                range.numberSeen[std::size_t(c)] = 1;
                const auto decimals = quint32(std::min(number.decimals, kMaxDecimals));
                *cell = (number.rk ? kRkCell : kNumberCell) + decimals;
                if (number.rk) {
                    range.rk.push_back(number.rkValue);
                } else {
                    quint64 bits;
                    std::memcpy(&bits, &number.value, 8);
                    range.doubles.push_back(bits);
                }
            } else {
                if (!header)
                    range.textSeen[std::size_t(c)] = 1;
                *cell = kTextCell;
                const std::size_t at = range.texts.size();
                range.texts.resize(at + 8);
                appendStoredText(range.texts, text);
                const auto size = quint32(range.texts.size() - at - 8);
                const quint32 hash = storedTextHash(range.texts.data() + at + 8, size);
                std::memcpy(range.texts.data() + at, &hash, 4);
                std::memcpy(range.texts.data() + at + 4, &size, 4);
            }
        }
    }
}

// A formed range joins the plan: its texts get their shared strings, in cell order.
void joinRows(const RowRange& range, SheetPlan& plan, std::vector<char>& textSeen, std::vector<char>& numberSeen,
              SharedStrings& strings)
{
    const char* text = range.texts.data();
    quint32* cell = plan.cells.data() + std::size_t(range.first) * std::size_t(plan.columns);
    quint32* const end = plan.cells.data() + std::size_t(range.end) * std::size_t(plan.columns);
    for (; cell != end; ++cell) {
        if (*cell != kTextCell)
            continue;
        quint32 hash;
        quint32 size;
        std::memcpy(&hash, text, 4);
        std::memcpy(&size, text + 4, 4);
        *cell = strings.indexOf(text + 8, size, hash);
        text += 8 + size;
    }
    plan.rk.insert(plan.rk.end(), range.rk.begin(), range.rk.end());
    plan.doubles.insert(plan.doubles.end(), range.doubles.begin(), range.doubles.end());
    for (std::size_t c = 0; c < std::size_t(plan.columns); ++c) {
        plan.widths[c] = std::max(plan.widths[c], range.widths[c]);
        textSeen[c] |= range.textSeen[c];
        numberSeen[c] |= range.numberSeen[c];
    }
}

// The rows in ranges of about this many cells; at most this many threads form them.
constexpr int kCellsPerRange = 4096;
constexpr int kMaxThreads = 4;

// Forms a sheet's ranges on `threads` threads (the calling one among them) and joins them to the
// plan one after another in row order, on the calling thread: the plan is the same whatever the
// number of threads. The other threads take the next range not yet taken and form it into one
// of a few buffers used round, once the range that used that buffer before has joined; the
// calling thread joins the next range as soon as it is formed, and forms ranges itself meanwhile.
void formAndJoin(const SheetCells& sheet, SheetPlan& plan, int threads, std::vector<char>& textSeen,
                 std::vector<char>& numberSeen, SharedStrings& strings)
{
    const int rowsPerRange = std::max(1, kCellsPerRange / std::max(plan.columns, 1));
    const int ranges = (plan.rows + rowsPerRange - 1) / rowsPerRange;
    threads = std::clamp(threads, 1, std::max(ranges, 1));
    const int buffers = 2 * threads;
    std::vector<RowRange> formed(static_cast<std::size_t>(buffers));
    std::vector<SheetCells::Reader> readers;
    readers.reserve(std::size_t(threads));
    for (int t = 0; t < threads; ++t)
        readers.push_back(sheet.reader());

    std::atomic<int> nextToForm {0};
    std::atomic<int> joined {0};  // ranges joined so far
    std::unique_ptr<std::atomic<int>[]> done(new std::atomic<int>[std::size_t(std::max(ranges, 1))]);
    for (int k = 0; k < ranges; ++k)
        done[std::size_t(k)].store(0, std::memory_order_relaxed);
    auto form = [&](int k, SheetCells::Reader& reader) {
        RowRange& range = formed[std::size_t(k % buffers)];
        range.first = k * rowsPerRange;
        range.end = std::min(plan.rows, range.first + rowsPerRange);
        formRows(reader, range, plan.columns, plan.headerRows, plan.cells.data());
        done[std::size_t(k)].store(1, std::memory_order_release);
        done[std::size_t(k)].notify_all();
    };
    auto helper = [&](SheetCells::Reader& reader) {
        for (int k = nextToForm.fetch_add(1); k < ranges; k = nextToForm.fetch_add(1)) {
            // The buffer is free once the range before in it has joined.
            for (int j = joined.load(std::memory_order_acquire); k >= j + buffers; j = joined.load(std::memory_order_acquire))
                joined.wait(j, std::memory_order_acquire);
            form(k, reader);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(helper, std::ref(readers[std::size_t(t)]));
    for (int j = 0; j < ranges; ++j) {
        while (done[std::size_t(j)].load(std::memory_order_acquire) == 0) {
            // Ranges up to j + buffers - 1 have free buffers: form one while range j is not ready.
            int k = nextToForm.load();
            if (k < ranges && k < j + buffers && nextToForm.compare_exchange_strong(k, k + 1))
                form(k, readers[0]);
            else
                done[std::size_t(j)].wait(0, std::memory_order_acquire);
        }
        joinRows(formed[std::size_t(j % buffers)], plan, textSeen, numberSeen, strings);
        joined.store(j + 1, std::memory_order_release);
        joined.notify_all();
    }
    for (std::thread& t : helpers)
        t.join();
}

SheetPlan planSheet(const SheetCells& sheet, int headerRowsAsked, SharedStrings& strings, int threads)
{
    SheetPlan plan;
    plan.columns = sheet.columns();
    plan.rows = sheet.rows();
    plan.widths.assign(std::size_t(plan.columns), 0);
    plan.cells.resize(std::size_t(plan.rows) * std::size_t(plan.columns));
    plan.rk.reserve(plan.cells.size());  // touched only as far as numbers are met
    plan.doubles.reserve(plan.cells.size());
    plan.headerRows = std::clamp(headerRowsAsked, 0, plan.rows);

    // A column whose data cells all show numbers (and at least one does) is written as numbers.
    // Each text is formed and read once; in a column that turns out not to be all numbers, the
    // cells read as numbers are formed again as texts at the end, in cell order.
    std::vector<char> textSeen(std::size_t(plan.columns), 0);
    std::vector<char> numberSeen(std::size_t(plan.columns), 0);
    formAndJoin(sheet, plan, sheet.manyReaders() ? threads : 1, textSeen, numberSeen, strings);
    bool mixed = false;
    for (std::size_t c = 0; c < std::size_t(plan.columns); ++c)
        mixed = mixed || (textSeen[c] && numberSeen[c]);
    if (mixed) {
        SheetCells::Reader reader = sheet.reader();
        std::size_t rkKept = 0, rkNext = 0, doublesKept = 0, doublesNext = 0;
        quint32* cell = plan.cells.data();
        for (int r = 0; r < plan.rows; ++r) {
            for (int c = 0; c < plan.columns; ++c, ++cell) {
                if (*cell < kRkCell || *cell == kBlankCell)
                    continue;
                const bool rk = *cell < kNumberCell;
                if (textSeen[std::size_t(c)]) {
                    *cell = strings.indexOf(reader.at(r, c));
                    ++(rk ? rkNext : doublesNext);
                } else if (rk) {
                    plan.rk[rkKept++] = plan.rk[rkNext++];
                } else {
                    plan.doubles[doublesKept++] = plan.doubles[doublesNext++];
                }
            }
        }
        plan.rk.resize(rkKept);
        plan.doubles.resize(doublesKept);
    }
    const quint32* row = plan.cells.data();
    for (int r = 0; r < plan.rows; ++r, row += plan.columns) {
        for (int c = 0; c < plan.columns;) {
            const int run = runOf(row, c, plan.columns);
            if (run > 1)
                plan.cellBytes += row[c] == kBlankCell ? 10 + 2 * run : 10 + 6 * run;
            else
                plan.cellBytes += row[c] == kBlankCell ? 10 : row[c] >= kNumberCell ? 18 : 14;
            c += run;
        }
    }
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
        const quint32* row = plan.cells.data();
        const quint32* rk = plan.rk.data();
        const quint64* value = plan.doubles.data();
        for (int r = 0; r < plan.rows; ++r, row += plan.columns) {
            const quint16 textStyle = r < plan.headerRows ? kXfHeader : kXfText;
            // A row's records take at most 18 bytes a cell: written straight into the buffer.
            char* const start = out.claim(18 * qsizetype(plan.columns));
            RecordBytes w {start};
            for (int c = 0; c < plan.columns;) {
                const quint32 cell = row[c];
                const int run = runOf(row, c, plan.columns);
                if (run > 1 && cell == kBlankCell) {
                    w.u16(rMULBLANK); w.u16(quint16(6 + 2 * run)); w.u16(quint16(r)); w.u16(quint16(c));
                    for (int k = 0; k < run; ++k)
                        w.u16(textStyle);
                    w.u16(quint16(c + run - 1));
                } else if (run > 1) {
                    w.u16(rMULRK); w.u16(quint16(6 + 6 * run)); w.u16(quint16(r)); w.u16(quint16(c));
                    for (int k = 0; k < run; ++k, ++rk) {
                        w.u16(quint16(kXfNumber0 + int(row[c + k] - kRkCell)));
                        w.u32(*rk);
                    }
                    w.u16(quint16(c + run - 1));
                } else if (cell == kBlankCell) {
                    w.u16(rBLANK); w.u16(6); w.u16(quint16(r)); w.u16(quint16(c)); w.u16(textStyle);
                } else if (cell >= kNumberCell) {
                    const auto style = quint16(kXfNumber0 + int(cell - kNumberCell));
                    w.u16(rNUMBER); w.u16(14); w.u16(quint16(r)); w.u16(quint16(c)); w.u16(style);
                    w.u32(quint32(*value)); w.u32(quint32(*value >> 32));
                    ++value;
                } else if (cell >= kRkCell) {
                    const auto style = quint16(kXfNumber0 + int(cell - kRkCell));
                    w.u16(rRK); w.u16(10); w.u16(quint16(r)); w.u16(quint16(c)); w.u16(style);
                    w.u32(*rk);
                    ++rk;
                } else {
                    w.u16(rLABELSST); w.u16(10); w.u16(quint16(r)); w.u16(quint16(c)); w.u16(textStyle);
                    w.u32(cell);
                }
                c += run;
            }
            out.filled(w.p - start);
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

// The compound file (structured storage, version 3: 512-byte sectors) around the workbook
// stream: the header, the stream from sector 0 on, one directory sector (the root and the
// "Workbook" stream), the FAT sectors and, past the 109 FAT sectors the header lists, the DIFAT
// sectors that list the rest. A stream under 4,096 bytes would belong in the mini stream; the
// workbook stream is padded with zeros to 4,096 bytes instead (readers stop at its last EOF
// record), so the file has no mini stream.
constexpr qsizetype kSector = 512;
constexpr qsizetype kMiniStreamCutoff = 4096;
constexpr quint32 kHeaderFatEntries = 109;
constexpr quint32 kIdsPerSector = kSector / 4;
constexpr quint32 kDifatEntriesPerSector = kIdsPerSector - 1;  // the last one names the next
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoEntry = 0xFFFFFFFF;

struct CompoundLayout {
    qsizetype streamSize = 0;  // the workbook stream as the directory gives it
    quint32 streamSectors = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
    quint32 directorySector() const { return streamSectors; }
    quint32 firstFatSector() const { return streamSectors + 1; }
    quint32 firstDifatSector() const { return firstFatSector() + fatSectors; }
    quint32 sectors() const { return firstDifatSector() + difatSectors; }
    qsizetype fileSize() const { return kSector * (1 + qsizetype(sectors())); }
};

CompoundLayout compoundLayout(qsizetype workbookBytes)
{
    CompoundLayout l;
    l.streamSize = std::max(workbookBytes, kMiniStreamCutoff);
    l.streamSectors = quint32((l.streamSize + kSector - 1) / kSector);
    // The FAT covers its own sectors and the DIFAT's too: grow both until they cover everything.
    for (;;) {
        const quint32 fat = (l.sectors() + kIdsPerSector - 1) / kIdsPerSector;
        const quint32 difat = fat > kHeaderFatEntries
                                  ? (fat - kHeaderFatEntries + kDifatEntriesPerSector - 1) / kDifatEntriesPerSector
                                  : 0;
        if (fat == l.fatSectors && difat == l.difatSectors)
            return l;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
}

void compoundHeader(Cursor& out, const CompoundLayout& l)
{
    static const quint8 signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.raw(signature, 8);
    out.zeros(16);  // class id
    out.u16(0x003E); out.u16(0x0003);  // version 3
    out.u16(0xFFFE);                   // little-endian
    out.u16(9); out.u16(6);            // 512-byte sectors, 64-byte mini sectors
    out.zeros(6);
    out.u32(0);  // directory sectors: not counted in version 3
    out.u32(l.fatSectors);
    out.u32(l.directorySector());
    out.u32(0);  // transaction signature
    out.u32(quint32(kMiniStreamCutoff));
    out.u32(kEndOfChain); out.u32(0);  // no mini FAT
    out.u32(l.difatSectors > 0 ? l.firstDifatSector() : kEndOfChain);
    out.u32(l.difatSectors);
    for (quint32 i = 0; i < kHeaderFatEntries; ++i)
        out.u32(i < l.fatSectors ? l.firstFatSector() + i : kFreeSector);
}

void directoryEntry(Cursor& out, QStringView name, quint8 type, quint32 child, quint32 start, quint64 size)
{
    for (const QChar c : name)
        out.u16(c.unicode());
    out.zeros(64 - 2 * name.size());
    out.u16(name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)));  // with the closing 0
    out.u8(type);
    out.u8(type != 0 ? 1 : 0);  // black: each tree holds one entry
    out.u32(kNoEntry); out.u32(kNoEntry);  // no siblings
    out.u32(child);
    out.zeros(16 + 4 + 8 + 8);  // class id, state bits, creation and modification times
    out.u32(start);
    out.u32(quint32(size)); out.u32(quint32(size >> 32));
}

// What follows the stream's sectors: the directory, the FAT and the DIFAT.
void compoundTail(Cursor& out, const CompoundLayout& l)
{
    directoryEntry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
    directoryEntry(out, u"Workbook", 2, kNoEntry, 0, quint64(l.streamSize));
    directoryEntry(out, {}, 0, kNoEntry, 0, 0);
    directoryEntry(out, {}, 0, kNoEntry, 0, 0);

    for (quint32 s = 1; s < l.streamSectors; ++s)
        out.u32(s);  // each stream sector is followed by the next one
    out.u32(kEndOfChain);
    out.u32(kEndOfChain);  // the directory's one sector
    for (quint32 s = 0; s < l.fatSectors; ++s)
        out.u32(kFatSector);
    for (quint32 s = 0; s < l.difatSectors; ++s)
        out.u32(kDifatSector);
    for (quint32 s = l.sectors(); s < l.fatSectors * kIdsPerSector; ++s)
        out.u32(kFreeSector);

    for (quint32 d = 0; d < l.difatSectors; ++d) {
        for (quint32 k = 0; k < kDifatEntriesPerSector; ++k) {
            const quint32 fat = kHeaderFatEntries + d * kDifatEntriesPerSector + k;
            out.u32(fat < l.fatSectors ? l.firstFatSector() + fat : kFreeSector);
        }
        out.u32(d + 1 < l.difatSectors ? l.firstDifatSector() + d + 1 : kEndOfChain);
    }
}

// The workbook planned and laid out: each part's size is counted first, so the file's layout is
// known before its first byte is written, and the file then goes out front to back.
class Workbook {
public:
    Workbook(const std::vector<XlsSheet>& sheets, int threads) : sheets_(sheets), offsets_(sheets.size(), 0)
    {
        if (threads <= 0)
            threads = std::min(QThread::idealThreadCount(), kMaxThreads);
        std::vector<SheetCells> cells;
        cells.reserve(sheets.size());
        for (const XlsSheet& sheet : sheets)
            cells.emplace_back(sheet);
        plans_.reserve(sheets.size());
        qsizetype cellCount = 0;
        for (const SheetCells& sheet : cells)
            cellCount += qsizetype(sheet.rows()) * sheet.columns();
        strings_.reserveFor(cellCount);
        for (std::size_t i = 0; i < sheets.size(); ++i)
            plans_.push_back(planSheet(cells[i], sheets[i].headerRows, strings_, threads));
        Cursor counting;
        writeGlobals(counting, sheets_, offsets_, strings_);
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            offsets_[i] = quint32(counting.pos());
            writeSheet(counting, plans_[i], i == 0);
        }
        streamBytes_ = counting.pos();
        layout_ = compoundLayout(streamBytes_);
    }
    qsizetype fileSize() const { return layout_.fileSize(); }

    // The whole file through the cursor, front to back.
    void write(Cursor& out) const
    {
        compoundHeader(out, layout_);
        writeGlobals(out, sheets_, offsets_, strings_);
        for (std::size_t i = 0; i < plans_.size(); ++i)
            writeSheet(out, plans_[i], i == 0);
        out.zeros(kSector * (1 + qsizetype(layout_.streamSectors)) - out.pos());
        compoundTail(out, layout_);
        Q_ASSERT(out.pos() == fileSize());
    }

private:
    const std::vector<XlsSheet>& sheets_;
    SharedStrings strings_;
    std::vector<SheetPlan> plans_;
    std::vector<quint32> offsets_;
    qsizetype streamBytes_ = 0;
    CompoundLayout layout_;
};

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

QByteArray XlsWorkbookBytes(const std::vector<XlsSheet>& sheets, QString* error, int threads)
{
    const QString problem = XlsLimitProblem(sheets);
    if (!problem.isEmpty()) {
        if (error) *error = problem;
        return {};
    }
    const Workbook book(sheets, threads);
    QByteArray bytes(book.fileSize(), Qt::Uninitialized);
    Cursor out(bytes.data(), bytes.size());
    book.write(out);
    out.finish();
    return bytes;
}

XlsResult WriteXlsWorkbook(const QString& path, const std::vector<XlsSheet>& sheets)
{
    const QString problem = XlsLimitProblem(sheets);
    if (!problem.isEmpty())
        return {false, problem};
    const Workbook book(sheets, 0);
    // The file goes out through one buffer of a fixed size, used again for each piece: no
    // buffer of the whole file is made.
    constexpr qsizetype kPiece = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[std::size_t(kPiece)]);
    const WriteResult written = writeFileAtomicallyInPieces(path, [&](const PieceWriter& piece) {
        Cursor out(buffer.get(), kPiece, piece);
        book.write(out);
        return out.finish();
    });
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
