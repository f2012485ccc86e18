// The .xls writer, read back by an independent reader.

#include "platform/xls_workbook.h"
#include "support/export/xls_reader.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <gtest/gtest.h>

using namespace resbok;
using namespace resbok::platform;
using resbok::test::ReadXls;

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(XlsWorkbook, CellsStylesAndWidthsReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xls"));
    XlsSheet sheet;
    sheet.name = QStringLiteral("Brastavik Körjournal, Åke:s [bil]/2024?*\\ och mer");
    sheet.rows = {
        {QStringLiteral("Restyp"), QStringLiteral("Körsträcka"), QStringLiteral("Kod"), QStringLiteral("Ärende")},
        {QStringLiteral("Tjänst"), QStringLiteral("12,50"), QStringLiteral("7"), QString()},
        {QStringLiteral("Privat"), QStringLiteral("-3,25"), QStringLiteral("A7"), QStringLiteral("Möte hos kund")},
        {QStringLiteral("Tjänst"), QString(), QStringLiteral("8")},  // short row: the rest is empty
        {QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("9"), QString(300, QLatin1Char('w'))},
    };
    ASSERT_TRUE(WriteXlsWorkbook(path, {sheet}));

    const auto book = ReadXls(path);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 1u);
    const auto& s = book.sheets[0];
    // Forbidden characters replaced, cut to 31 characters; letters outside ASCII kept.
    EXPECT_EQ(s.name, QStringLiteral("Brastavik Körjournal, Åke_s _bi"));
    ASSERT_EQ(s.rows.size(), 5u);
    ASSERT_EQ(s.rows[0].size(), 4u);

    for (const auto& cell : s.rows[0]) {
        EXPECT_TRUE(cell.bold);
        EXPECT_TRUE(cell.bordered);
    }
    EXPECT_EQ(s.rows[0][3].text, QStringLiteral("Ärende"));
    // A column of numbers is numbers; one text in a column keeps the whole column text.
    EXPECT_TRUE(s.rows[1][1].number);
    EXPECT_DOUBLE_EQ(s.rows[1][1].value, 12.5);
    EXPECT_DOUBLE_EQ(s.rows[2][1].value, -3.25);
    EXPECT_DOUBLE_EQ(s.rows[4][1].value, 1.0);
    EXPECT_FALSE(s.rows[1][2].number);
    EXPECT_EQ(s.rows[1][2].text, QStringLiteral("7"));
    EXPECT_EQ(s.rows[2][2].text, QStringLiteral("A7"));
    EXPECT_FALSE(s.rows[1][0].bold);
    EXPECT_TRUE(s.rows[1][0].bordered);
    EXPECT_TRUE(s.rows[1][3].bordered);  // an empty cell keeps its lines
    EXPECT_EQ(s.rows[3][3].text, QString());
    EXPECT_EQ(s.rows[2][3].text, QStringLiteral("Möte hos kund"));
    // Widths: the longest text plus one character, at most the format's 255.
    EXPECT_EQ(s.widths[0], 7 * 256);
    EXPECT_EQ(s.widths[1], 11 * 256);
    EXPECT_EQ(s.widths[3], 255 * 256);
}

TEST(XlsWorkbook, LongStringTableAndSeveralSheets)
{
    // Enough distinct texts that the strings table runs over many continuation records, one text
    // longer than a record and one longer than a cell holds.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xls"));
    XlsSheet first {QStringLiteral("Ett"), {{QStringLiteral("Text")}}, 1};
    for (int i = 0; i < 5000; ++i)
        first.rows.push_back({QStringLiteral("rad %1 åäö").arg(i)});
    first.rows.push_back({QString(20000, QChar(0x00e5))});
    first.rows.push_back({QString(40000, QLatin1Char('z'))});
    XlsSheet second {QStringLiteral("Två"), {{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("1,5"), QStringLiteral("rad 7 åäö")}}, 1};
    ASSERT_TRUE(WriteXlsWorkbook(path, {first, second}));

    const auto book = ReadXls(path);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    ASSERT_EQ(book.sheets.size(), 2u);
    const auto& s = book.sheets[0];
    ASSERT_EQ(s.rows.size(), first.rows.size());
    for (std::size_t r = 0; r < first.rows.size() - 1; ++r)
        ASSERT_EQ(s.rows[r][0].text, first.rows[r][0]) << r;
    EXPECT_EQ(s.rows.back()[0].text, QString(kXlsMaxCellChars, QLatin1Char('z')));
    EXPECT_EQ(book.sheets[1].name, QStringLiteral("Två"));
    EXPECT_DOUBLE_EQ(book.sheets[1].rows[1][0].value, 1.5);
    EXPECT_EQ(book.sheets[1].rows[1][1].text, QStringLiteral("rad 7 åäö"));
}

TEST(XlsWorkbook, PastTheFormatsLimitsNothingIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.xls"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();

    XlsSheet tall {QStringLiteral("T"), std::vector<QStringList>(kXlsMaxRows + 1, QStringList {QStringLiteral("x")}), 1};
    XlsSheet wide {QStringLiteral("W"), {QStringList(kXlsMaxColumns + 1, QStringLiteral("x"))}, 1};
    for (const XlsSheet& sheet : {tall, wide}) {
        const XlsResult result = WriteXlsWorkbook(path, {sheet});
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(contents(path), QByteArray("previous"));
    }
    // Exactly at the limit is written.
    tall.rows.pop_back();
    EXPECT_TRUE(XlsLimitProblem({tall}).isEmpty());
}

TEST(XlsWorkbook, NumberTexts)
{
    struct Case { const char* text; bool number; double value; int decimals; };
    for (const Case& c : {Case {"12,50", true, 12.5, 2}, Case {"-0,5", true, -0.5, 1}, Case {"42", true, 42, 0},
                          Case {"1.25", true, 1.25, 2}, Case {"", false, 0, 0}, Case {"-", false, 0, 0},
                          Case {"1,", false, 0, 0}, Case {"1 234", false, 0, 0}, Case {"12:30", false, 0, 0},
                          Case {"\u22125", false, 0, 0}, Case {"1e5", false, 0, 0}, Case {"5 km", false, 0, 0}, Case {"0,000000000000000000000000000000000000001", false, 0, 0}}) {
        double value = 0;
        int decimals = -1;
        const bool number = XlsNumberOfText(QString::fromUtf8(c.text), value, decimals);
        EXPECT_EQ(number, c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
            EXPECT_EQ(decimals, c.decimals) << c.text;
        }
    }
}

// A sheet whose texts are formed as the writer asks gives the very file its rows would give; the
// numbers come back exactly as the texts read, whether stored whole, as hundredths or as doubles.
TEST(XlsWorkbook, CellsFormedOnRequestReadBackExactly)
{
    XlsSheet rows;
    rows.name = QStringLiteral("Blad");
    rows.rows = {{QStringLiteral("Tal"), QStringLiteral("Blandat"), QStringLiteral("Text")}};
    const char* numbers[] = {"0", "-0", "12,34", "-0,5", "0,1", "5368709,11", "5368709,12", "536870911",
                             "536870912", "-536870912", "0,125", "123456789012345", "1,5", "99999,99", "7"};
    int k = 0;
    for (const char* n : numbers) {
        // The middle column shows numbers until a text comes late: the whole column is text.
        const QString middle = k == 12 ? QStringLiteral("saknas") : QString::number(k);
        rows.rows.push_back({QString::fromLatin1(n), middle, k % 3 == 0 ? QString() : QStringLiteral("rad åäö %1").arg(k % 4)});
        ++k;
    }
    rows.rows.push_back({QString(), QString(), QString(40000, QChar(0x263A))});  // blanks; a cut wide text

    XlsSheet formed;
    formed.name = rows.name;
    formed.cells.rows = int(rows.rows.size());
    formed.cells.columns = 3;
    int asked = 0;
    formed.cells.text = [&](int r, int c, QString& out) {
        ++asked;
        const QStringList& row = rows.rows[std::size_t(r)];
        out += row.value(c);
    };
    const QByteArray fromRows = XlsWorkbookBytes({rows});
    ASSERT_FALSE(fromRows.isEmpty());
    EXPECT_EQ(XlsWorkbookBytes({formed}), fromRows);
    EXPECT_GE(asked, formed.cells.rows * 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.xls"));
    ASSERT_TRUE(WriteXlsWorkbook(path, {formed}));
    const auto book = ReadXls(path);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    const auto& s = book.sheets[0];
    ASSERT_EQ(s.rows.size(), rows.rows.size());
    for (std::size_t r = 1; r < rows.rows.size() - 1; ++r) {
        const QString text = rows.rows[r][0];
        ASSERT_TRUE(s.rows[r][0].number) << text.toStdString();
        const double expected = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        EXPECT_EQ(s.rows[r][0].value, expected) << text.toStdString();
        EXPECT_FALSE(s.rows[r][1].number) << r;
        EXPECT_EQ(s.rows[r][1].text, rows.rows[r][1]) << r;
        EXPECT_EQ(s.rows[r][2].text, rows.rows[r][2]) << r;
    }
    EXPECT_EQ(s.rows.back()[2].text, QString(kXlsMaxCellChars, QChar(0x263A)));
}

// The container past its simple sizes: a workbook under 4,096 bytes (no mini stream is needed
// for it) and one past 7 MB, whose FAT no longer fits the header's list (DIFAT sectors). Runs of
// numbers and of empty cells in a row are written as one record each and read back cell for cell.
TEST(XlsWorkbook, SmallAndLargeContainersAndRunsOfCellsReadBack)
{
    QTemporaryDir dir;
    XlsSheet tiny {QStringLiteral("Liten"), {{QStringLiteral("A")}, {QStringLiteral("1")}}, 1};
    const QString tinyPath = dir.filePath(QStringLiteral("tiny.xls"));
    ASSERT_TRUE(WriteXlsWorkbook(tinyPath, {tiny}));
    EXPECT_EQ(contents(tinyPath).size() % 512, 0);
    const auto small = ReadXls(tinyPath);
    ASSERT_TRUE(small.ok) << small.error.toStdString();
    ASSERT_EQ(small.sheets[0].rows.size(), 2u);
    EXPECT_DOUBLE_EQ(small.sheets[0].rows[1][0].value, 1.0);

    XlsSheet big {QStringLiteral("Stor"), {{QStringLiteral("T"), QStringLiteral("a"), QStringLiteral("b"),
                                            QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}}, 1};
    for (int i = 0; i < 240; ++i) {
        const QString n = QString::number(i);
        // Numbers in runs of one to four, empty cells between and at the row's end; a number
        // that needs a double in the middle of a run splits it.
        big.rows.push_back({QString(32000, QChar(u'a' + i % 26)) + n, n, i % 3 == 0 ? QString() : n + QStringLiteral(",5"),
                            i % 5 == 0 ? QStringLiteral("0,001") : n, QString(), i % 2 == 0 ? QString() : n});
    }
    const QString bigPath = dir.filePath(QStringLiteral("big.xls"));
    ASSERT_TRUE(WriteXlsWorkbook(bigPath, {big}));
    ASSERT_GT(contents(bigPath).size(), 109 * 128 * 512);
    const auto book = ReadXls(bigPath);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    const auto& s = book.sheets[0];
    ASSERT_EQ(s.rows.size(), big.rows.size());
    for (std::size_t r = 1; r < big.rows.size(); ++r) {
        ASSERT_EQ(s.rows[r].size(), 6u);
        EXPECT_EQ(s.rows[r][0].text, big.rows[r][0]) << r;
        for (int c = 1; c < 6; ++c) {
            const QString& text = big.rows[r][c];
            const auto& cell = s.rows[r][std::size_t(c)];
            EXPECT_TRUE(cell.bordered) << r << " " << c;
            if (text.isEmpty()) {
                EXPECT_FALSE(cell.number) << r << " " << c;
                EXPECT_EQ(cell.text, QString()) << r << " " << c;
            } else {
                EXPECT_TRUE(cell.number) << r << " " << c;
                EXPECT_EQ(cell.value, QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()) << r << " " << c;
            }
        }
    }
}

// A large sheet is formed in ranges of rows on several threads, each through a reader of its
// own: the file is byte for byte the one a single thread writes, shared strings in the order
// first met included, and reads back cell for cell.
TEST(XlsWorkbook, TextsFormedOnSeveralThreadsGiveTheSameFile)
{
    constexpr int kRows = 6000;
    // Repeated and unique texts, letters beyond Latin-1, numbers as RK values and as doubles,
    // empty cells, and a column of numbers whose one text comes in the last rows.
    auto cellText = [](int r, int c) -> QString {
        if (r == 0)
            return QStringLiteral("Kolumn %1").arg(c);
        switch (c) {
        case 0: return QStringLiteral("Plats %1").arg(r % 97);
        case 1: return QStringLiteral("%1,%2").arg(r).arg(r % 100, 2, 10, QLatin1Char('0'));
        case 2: return r % 7 == 0 ? QString() : QStringLiteral("2024-03-%1 %2 ☺").arg(r % 28).arg(r);
        case 3: return r == kRows - 3 ? QStringLiteral("saknas") : QStringLiteral("%1,125").arg(r % 50);
        default: return r % 3 == 0 ? QStringLiteral("Tjänst") : QStringLiteral("-%1").arg(r * 1000003LL);
        }
    };
    XlsSheet formed;
    formed.name = QStringLiteral("Trådar");
    formed.cells.rows = kRows;
    formed.cells.columns = 5;
    formed.cells.text = [&](int r, int c, QString& out) { out += cellText(r, c); };
    const QByteArray single = XlsWorkbookBytes({formed}, nullptr, 1);
    ASSERT_FALSE(single.isEmpty());

    std::atomic<int> readers {0};
    formed.cells.reader = [&] {
        ++readers;
        return XlsCellSource::Text([&](int r, int c, QString& out) { out += cellText(r, c); });
    };
    for (const int threads : {1, 2, 3, 8}) {
        readers = 0;
        EXPECT_EQ(XlsWorkbookBytes({formed}, nullptr, threads), single) << threads;
        EXPECT_GE(readers.load(), threads) << threads;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xls"));
    ASSERT_TRUE(WriteXlsWorkbook(path, {formed}));
    EXPECT_EQ(contents(path), single);
    const auto book = ReadXls(path);
    ASSERT_TRUE(book.ok) << book.error.toStdString();
    const auto& s = book.sheets[0];
    ASSERT_EQ(int(s.rows.size()), kRows);
    for (int r = 0; r < kRows; ++r) {
        ASSERT_EQ(s.rows[std::size_t(r)].size(), 5u) << r;
        for (int c = 0; c < 5; ++c) {
            const QString text = cellText(r, c);
            const auto& cell = s.rows[std::size_t(r)][std::size_t(c)];
            if (r > 0 && c == 1) {
                ASSERT_TRUE(cell.number) << r;
                ASSERT_EQ(cell.value, QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()) << r;
            } else {
                ASSERT_FALSE(cell.number) << r << " " << c;
                ASSERT_EQ(cell.text, text) << r << " " << c;
            }
        }
    }
}
