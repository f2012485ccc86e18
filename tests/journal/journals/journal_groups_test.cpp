#include "journal/journals/journal_groups.h"
#include "journal/journals/journal_list.h"
#include "journal/chain/journal_state.h"
#include "journal/records/text_field.h"
#include "support/files/special_files.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok;
using fixture::HeaderSpec;

namespace {

// 256 lines, line n naming group n.
QByteArray categoryFile(const std::map<int, QByteArray>& names)
{
    QByteArray out;
    for (int n = 1; n <= 256; ++n)
        out += (names.count(n) ? names.at(n) : QByteArray()) + "\r\n";
    return out;
}

class GroupsTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    WorkingFolder folder {tmp.path()};
    QString path(const QString& name) const { return folder.GetWorkingPath() + name; }
};

} // namespace

TEST_F(GroupsTest, CategoryFileLinesAreGroupNumbersAndComeBackTheSame)
{
    // Group 1, an empty line, group 3 with blanks around it; Windows-1252 text.
    ASSERT_TRUE(fixture::writeFile(path("Category.dat"), "\xC5keri\r\n\r\n  Beta \t\r\n"));
    CategoryTable table;
    ASSERT_TRUE(LoadCategory(table, folder).ok);
    EXPECT_TRUE(table.CategoriesIsUsed());
    EXPECT_EQ(table.names(), (QStringList {"Beta", "Åkeri"}));  // slot order is name order
    EXPECT_EQ(table.CategoryToString(1), "Åkeri");
    EXPECT_EQ(table.CategoryToString(3), "Beta");
    EXPECT_EQ(table.CategoryToString(7), "Ogiltig grupp");
    EXPECT_EQ(table.CategoryToString(0), "Ogrupperad");
    EXPECT_EQ(CategoryTable().CategoryToString(3), "Ogrupperad");

    ASSERT_NE(SaveCategory(table, folder).result, SaveResult::Failed);
    EXPECT_EQ(fixture::readFile(path("Category.dat")), categoryFile({{1, "\xC5keri"}, {3, "Beta"}}));
    // The loader made the first backup copy; the saver's copy of the same day does not replace it.
    EXPECT_EQ(QDir(path("Backup")).entryList(QDir::Files).size(), 1);
}

// Only a file that can be a group table is taken as one: anything else counts as unreadable
// (the table does not exist, so the journals keep their groups), is left as it is and gets no
// backup copy. What a table may look like besides the 256 lines the program writes still reads.
TEST_F(GroupsTest, AFileThatIsNoGroupTableIsUnreadableAndLeftAsItIs)
{
    QByteArray garbage;
    std::uint32_t seed = 54;
    for (int line = 0; line < 147; ++line) {
        for (int i = 0; i < 40; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const char c = char(seed >> 24);
            garbage += c == '\r' || c == '\n' ? 'x' : c;
        }
        garbage += "\r\n";
    }
    QByteArray threeHundred;
    for (int i = 0; i < 300; ++i)
        threeHundred += "rad " + QByteArray::number(i) + "\r\n";
    const QString table16 = QStringLiteral("Pool\r\nNord\r\n");
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;  // part of the reason given; empty: the file is a table
        QStringList names;
    } cases[] = {
        {"zero bytes", "", "tom", {}},
        {"300 lines", threeHundred, "300 rader", {}},
        {"binary zeros", QByteArray(512, '\0'), "styrtecken", {}},
        {"random bytes", garbage, "styrtecken", {}},
        {"UTF-16 text", QByteArray(reinterpret_cast<const char*>(table16.utf16()), table16.size() * 2), "styrtecken", {}},
        {"a name with a zero byte inside", QByteArray("Po\0ol\r\n", 7), "rad 1", {}},
        {"the code page's unused byte", "Pool\x81\r\n", "styrtecken", {}},
        {"256 lines and blank lines after them", categoryFile({{1, "A"}, {255, "Sist"}}) + "\r\n  \r\n", "", {"A", "Sist"}},
        {"line feeds alone, a tab before a name", "A\n\n\tB\n", "", {"A", "B"}},
        {"every line empty", categoryFile({}), "", {}},
        {"257 lines with a name on the last", categoryFile({{1, "A"}}) + "B\r\n", "257 rader", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixture::writeFile(path("Category.dat"), c.bytes));
        QDir(path("Backup")).removeRecursively();
        CategoryTable table;
        const CategoryLoad loaded = LoadCategory(table, folder);
        const bool isTable = QByteArray(c.reason).isEmpty();
        EXPECT_EQ(loaded.ok, isTable);
        EXPECT_EQ(table.exists(), isTable);
        if (isTable) {
            EXPECT_EQ(table.names(), c.names);
            EXPECT_EQ(table.CategoriesIsUsed(), !c.names.isEmpty());
        } else {
            EXPECT_TRUE(loaded.error.contains(QString::fromUtf8(c.reason))) << loaded.error.toStdString();
            EXPECT_TRUE(loaded.error.contains("Category.dat")) << loaded.error.toStdString();
            EXPECT_EQ(SaveCategory(table, folder).result, SaveResult::Unchanged);
            EXPECT_FALSE(QDir(path("Backup")).exists());
        }
        EXPECT_EQ(fixture::readFile(path("Category.dat")), c.bytes);
    }
}

// A name, a FIFO or a device in place of the file, and a file larger than any table are refused
// before anything is read: the first tick would otherwise wait for ever, or read it all.
TEST_F(GroupsTest, OnlyARegularFileOfATablesSizeIsRead)
{
    const QString file = path("Category.dat");
    using test::SpecialFile;
    const struct {
        const char* what;
        SpecialFile kind;
        const char* reason;
    } cases[] = {
        {"FIFO", SpecialFile::Fifo, "ingen vanlig fil"},
        {"link to /dev/zero", SpecialFile::LinkToDevZero, "ingen vanlig fil"},
        {"one byte larger than a table can be", SpecialFile::Large, "för stor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        ASSERT_TRUE(test::MakeSpecialFile(c.kind, file, kCategoryFileMaxBytes + 1, "Pool\r\n"));
        CategoryTable table;
        const CategoryLoad loaded = LoadCategory(table, folder);
        EXPECT_FALSE(loaded.ok);
        EXPECT_FALSE(table.exists());
        EXPECT_TRUE(loaded.error.contains(QString::fromUtf8(c.reason))) << loaded.error.toStdString();
    }
    QFile::remove(file);
    // A table of 256 names as long as a name may be is not too large.
    CategoryTable full;
    full.assign({});
    for (int i = 1; i <= 255; ++i)
        ASSERT_TRUE(full.AddCategory(QString(kCategoryNameMaxLength - 3, QLatin1Char('x')) + QString::number(i).rightJustified(3, '0')));
    ASSERT_EQ(SaveCategory(full, folder).result, SaveResult::Written);
    CategoryTable again;
    EXPECT_TRUE(LoadCategory(again, folder).ok);
    EXPECT_EQ(again.names(), full.names());
}

// Whatever table the loader takes, the saver writes a file the loader takes back the same; a file
// whose names are longer than the program gives a group is no table (saved with CR LF, 255 such
// names of 4,111 characters read at 1,048,560 bytes would come back past the 1 MiB a table may
// have and be refused at the next start).
TEST_F(GroupsTest, EveryTableTheLoaderTakesIsSavedAsOneItTakesBack)
{
    // 255 names of `length` characters (each with its number at the end), lines ending in `end`.
    const auto names = [](int length, const QByteArray& end) {
        QByteArray out;
        for (int n = 1; n <= 255; ++n)
            out += QByteArray(length - 3, 'x') + QByteArray::number(n).rightJustified(3, '0') + end;
        return out;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;  // part of the reason given; empty: the file is a table
    } cases[] = {
        {"line feeds, names as long as a name may be", names(kCategoryNameMaxLength, "\n"), ""},
        {"carriage returns, names as long as a name may be", names(kCategoryNameMaxLength, "\r"), ""},
        {"blanks around the longest names", names(kCategoryNameMaxLength, "  \t\r\n"), ""},
        {"line feeds, names longer than a name may be", names(4111, "\n"), "högst 4094"},
        {"one name one character too long",
         categoryFile({{7, QByteArray(kCategoryNameMaxLength + 1, 'y')}}), "Rad 7 har ett namn på 4095 tecken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.bytes.size(), kCategoryFileMaxBytes);
        ASSERT_TRUE(fixture::writeFile(path("Category.dat"), c.bytes));
        CategoryTable table;
        const CategoryLoad loaded = LoadCategory(table, folder);
        if (QByteArray(c.reason).isEmpty()) {
            ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
            ASSERT_EQ(SaveCategory(table, folder).result, SaveResult::Written);
            CategoryTable again;
            const CategoryLoad reloaded = LoadCategory(again, folder);
            EXPECT_TRUE(reloaded.ok) << reloaded.error.toStdString();
            EXPECT_EQ(again.names(), table.names());
            EXPECT_EQ(again.names().size(), 255);
        } else {
            EXPECT_FALSE(loaded.ok);
            EXPECT_FALSE(table.exists());
            EXPECT_TRUE(loaded.error.contains(QString::fromUtf8(c.reason))) << loaded.error.toStdString();
            EXPECT_EQ(fixture::readFile(path("Category.dat")), c.bytes);
        }
    }

    // A table that did not come from the file (no name the program gives is this long) is not
    // written past the size the loader takes: the file there stays.
    std::array<CategoryListStruct, kCategorySlots> slots {};
    for (int n = 1; n <= 255; ++n)
        slots[std::size_t(n - 1)] = {QString(4200, QLatin1Char('z')) + QString::number(n), quint8(n), true};
    CategoryTable oversized;
    oversized.assign(slots);
    const QByteArray before = fixture::readFile(path("Category.dat"));
    const SaveOutcome saved = SaveCategory(oversized, folder);
    EXPECT_EQ(saved.result, SaveResult::Failed);
    EXPECT_TRUE(saved.error.contains(QStringLiteral("för stor"))) << saved.error.toStdString();
    EXPECT_EQ(fixture::readFile(path("Category.dat")), before);
}

TEST_F(GroupsTest, AnUnreadableFileIsNeitherUsedNorOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(path("Category.dat")));  // exists, cannot be read as a file
    CategoryTable table;
    table.assign(*DecodeCategoryFile("Gammal\r\n"));
    EXPECT_FALSE(LoadCategory(table, folder).ok);
    EXPECT_FALSE(table.exists());
    EXPECT_FALSE(table.AddCategory("Ny"));
    EXPECT_EQ(SaveCategory(table, folder).result, SaveResult::Unchanged);
    EXPECT_TRUE(QFileInfo(path("Category.dat")).isDir());
}

TEST_F(GroupsTest, AddingTakesTheLowestFreeNumberAndRefusesNamesThatCannotBeStored)
{
    CategoryTable table;
    table.assign(*DecodeCategoryFile("A\r\nB\r\n\r\nD\r\n"));
    EXPECT_TRUE(table.AddCategory("  C  "));
    EXPECT_EQ(table.CategoryToString(3), "C");
    EXPECT_TRUE(table.AddCategory("c"));  // another letter case is another group
    EXPECT_EQ(table.CategoryToString(5), "c");

    const std::vector<std::pair<const char*, QString>> refused = {
        {"only blanks", "   "},
        {"existing, with blanks around it", " A\t"},
        {"line break inside", "Pool\r\nNord"},
        {"tab inside", "Pool\tNord"},
        {"C1 control", QString("Pool") + QChar(0x85)},
        {"outside Windows-1252", "Ωmega"},
        {"longer than a full table of names could hold", QString(kCategoryNameMaxLength + 1, QLatin1Char('x'))},
    };
    for (const auto& [what, name] : refused) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(table.AddCategory(name));
    }
    EXPECT_TRUE(table.AddCategory("Pool Nord €"));  // the euro sign is in the code page
    CategoryTable again;
    again.assign(*DecodeCategoryFile(table.encode()));
    EXPECT_EQ(again.names(), table.names());
    EXPECT_EQ(again.CategoryToString(6), "Pool Nord €");

    // All 255 numbers taken: no more.
    CategoryTable full;
    full.assign({});
    for (int i = 1; i <= 255; ++i)
        ASSERT_TRUE(full.AddCategory(QString::number(i)));
    EXPECT_FALSE(full.AddCategory("256"));
}

TEST_F(GroupsTest, AGroupWithJournalsCannotBeDeleted)
{
    CategoryTable table;
    table.assign(*DecodeCategoryFile("Pool\r\nTom\r\n"));
    const std::vector<LoggListStruct> journals = {{"Volvo", "", 1, 0, "", 7}};
    EXPECT_FALSE(table.DeleteCategory("Pool", journals));
    EXPECT_FALSE(table.DeleteCategory("Finns inte", journals));
    EXPECT_TRUE(table.DeleteCategory("Tom", journals));
    EXPECT_EQ(table.names(), QStringList {"Pool"});
}

class MoveTest : public GroupsTest {
protected:
    const quint64 id = 0x0123456789ABCDEFull;
    CategoryTable groups;
    JournalList list;
    JournalState open;
    MoveContext context;

    void SetUp() override
    {
        groups.assign(*DecodeCategoryFile("Pool\r\n"));
        HeaderSpec h;
        h.id = id;
        h.numRecords = 2;
        h.name = "Volvo";
        h.flags = 1u << 12;  // with working hours of its own
        QByteArray data = fixture::headerBytes(h);
        for (int i = 0; i < 2; ++i)
            data += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8 + i), 30));
        ASSERT_TRUE(fixture::writeFile(path("Log_0123456789ABCDEF.bin"),
                                       fixture::zipOf({{"ResbokData.bin", data}, {"WorkDays.bin", QByteArray(168, 1)}})));
        list.assign(ReadLoggList(folder));
        ASSERT_EQ(list.NumLoggList(), 1);
        context.folder = &folder;
        context.computerAndUser = "dator.anna";
        context.open = &open;
    }
};

TEST_F(MoveTest, AClosedJournalIsRewrittenWithItsGroupUnderItsLock)
{
    const QByteArray before = fixture::readFile(path("Log_0123456789ABCDEF.bin"));
    ASSERT_TRUE(MoveLoggToCategory(list, 0, QString("Pool"), groups, context));
    EXPECT_EQ(list.entries()[0].Category, 1);
    EXPECT_EQ(fixture::readFile(path("Log_0123456789ABCDEF.bak")), before);
    EXPECT_EQ(QDir(path("Backup")).entryList(QDir::Files).size(), 1);

    const auto entries = fixture::unzip(path("Log_0123456789ABCDEF.bin"));
    ASSERT_EQ(entries.size(), 2u);
    const QByteArray& data = entries.at("ResbokData.bin");
    ASSERT_EQ(data.size(), 380 + 2 * 3176);
    EXPECT_EQ(quint8(data[364]), 1);                                       // Category
    EXPECT_EQ(data.mid(380), fixture::unzip(path("Log_0123456789ABCDEF.bak")).at("ResbokData.bin").mid(380));  // trips kept
    EXPECT_EQ(entries.at("WorkDays.bin"), QByteArray(168, 1));
    // No lock is left behind.
    EXPECT_TRUE(QDir(folder.GetWorkingPath()).entryList({"*.lock"}).isEmpty());

    // And back to no group.
    ASSERT_TRUE(MoveLoggToCategory(list, 0, std::nullopt, groups, context));
    EXPECT_EQ(quint8(fixture::unzip(path("Log_0123456789ABCDEF.bin")).at("ResbokData.bin")[364]), 0);
}

TEST_F(MoveTest, AJournalAnotherComputerHoldsIsNotTouched)
{
    ASSERT_TRUE(fixture::writeFile(path("Log_0123456789ABCDEF.annan.bo.lock"), {}));
    const QByteArray before = fixture::readFile(path("Log_0123456789ABCDEF.bin"));
    const MoveOutcome moved = MoveLoggToCategory(list, 0, QString("Pool"), groups, context);
    EXPECT_EQ(moved.kind, MoveOutcome::Locked);
    EXPECT_EQ(moved.detail, "Log_0123456789ABCDEF.annan.bo.lock");
    EXPECT_EQ(list.entries()[0].Category, 0);
    EXPECT_EQ(fixture::readFile(path("Log_0123456789ABCDEF.bin")), before);
    EXPECT_FALSE(QFile::exists(path("Log_0123456789ABCDEF.dator.anna.lock")));
}

TEST_F(MoveTest, TheOpenJournalOnlyGetsItsHeaderChangedAndMarked)
{
    open.ActiveUnit = id;
    const QByteArray before = fixture::readFile(path("Log_0123456789ABCDEF.bin"));
    ASSERT_TRUE(MoveLoggToCategory(list, 0, QString("Pool"), groups, context));
    EXPECT_EQ(open.lhs.Category, 1);
    EXPECT_TRUE(open.MustSaveResbokData);
    EXPECT_EQ(fixture::readFile(path("Log_0123456789ABCDEF.bin")), before);
    EXPECT_EQ(MoveLoggToCategory(list, 0, QString("Okänd grupp"), groups, context).kind, MoveOutcome::NoSuchGroup);
}
