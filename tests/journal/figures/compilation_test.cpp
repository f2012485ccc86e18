// The compilation over journals, each read from its own file in a temporary data folder.

#include "journal/figures/compilation.h"
#include "journal/records/journal_file.h"
#include "journal/records/number_text.h"
#include "journal/records/resbok_struct.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace resbok;

namespace {

struct Trip {
    int day, hour, minutes;  // day 1 is 1 March 2024; later days run on into April
    float metres;
    t_type type;
    float co2 = -1, usage = -1;
    bool fillUp = false;
    float amount = -1, price = -1;
    std::uint32_t fuel = diesel;
};

class CompilationTest : public ::testing::Test {
protected:
    QString Write(quint64 id, const QString& name, quint8 group, const std::vector<Trip>& trips,
                  double lastReadout = fixture::days(2025, 1, 1))
    {
        fixture::HeaderSpec h;
        h.id = id;
        h.name = name;
        h.regplate = QStringLiteral("ABC %1").arg(id % 1000);
        h.category = group;
        h.lastReadout = lastReadout;
        h.numRecords = std::uint32_t(trips.size());
        QByteArray bytes = fixture::headerBytes(h);
        for (const Trip& t : trips) {
            fixture::TripSpec trip = fixture::tripAt(fixture::days(2024, 3, 1, t.hour) + (t.day - 1), t.minutes, t.metres);
            trip.travelType = t.type;
            trip.co2 = t.co2;
            trip.flags = t.fillUp ? 1u << rflag::FillUp : 0u;
            QByteArray record = fixture::tripBytes(trip);
            fixture::put(record, offsetof(ResbokStruct, fuel_amount), t.amount);
            fixture::put(record, offsetof(ResbokStruct, fuel_cost), t.price);
            fixture::put(record, offsetof(ResbokStruct, fuel_usage), t.usage);
            fixture::put(record, offsetof(ResbokStruct, fuel), t.fuel);
            bytes += record;
        }
        const QString path = dir.filePath(JournalFileName(id));
        EXPECT_TRUE(fixture::writeFile(path, fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
        return path;
    }

    CompilationChoice March() const
    {
        CompilationChoice c;
        c.from = QDate(2024, 3, 1);
        c.to = QDate(2024, 3, 31);
        return c;
    }

    CompilationResult Run(const CompilationChoice& choice)
    {
        lines.clear();
        return Compilation(journals, choice, tables, [this](const QString& line) { lines << line; });
    }

    QTemporaryDir dir;
    PayTables tables;  // not loaded: no passages are priced
    std::vector<CompilationJournal> journals;
    QStringList lines;
};

} // namespace

TEST_F(CompilationTest, SumsOverTheSelectedJournalsWithTheirStatusLines)
{
    // Firmabil: business 10 km in 30 min with a real fill-up, private 5 km with a fill-up mark but
    // no amount or price, an ignored trip between, commute 8 km; one trip in April.
    journals.push_back({QStringLiteral("Firmabil"),
                        Write(1, QStringLiteral("Firmabil"), 0,
                              {{1, 8, 30, 10000, t_buisness, 2.5f, 0.8f, true, 40, 20},
                               {2, 8, 15, 5000, t_private, 1.0f, 0.4f, true, -1, -1},
                               {3, 8, 10, 3000, t_ignore, 9, 9},
                               {4, 8, 20, 8000, t_tax, 1.5f, 0.6f, false},
                               {40, 8, 20, 8000, t_buisness}},
                              fixture::days(2024, 3, 20)),
                        1, 0});
    // Lastbil of group 3: 100 km business, and a fill-up of an unknown fuel code.
    journals.push_back({QStringLiteral("Lastbil"),
                        Write(0x1122334455667788ull, QStringLiteral("Lastbil"), 3,
                              {{5, 9, 60, 100000, t_buisness, -1, 6.0f}, {6, 9, 10, 1, t_private, -1, -1, true, 30, 20, 25}}),
                        0x1122334455667788ull, 3});
    journals.push_back({QStringLiteral("Borta"), dir.filePath(QStringLiteral("Log_9.bin")), 9, 0});

    const CompilationResult all = Run(March());
    EXPECT_EQ(all.compiled, 2);
    EXPECT_TRUE(all.warnings);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Varning: Körjournal Firmabil har inte lästs ut för önskad period, senast utläst: ")));
    EXPECT_EQ(lines[1], QStringLiteral("Error: Kunde inte öppna denna körjournal: Borta, Filnamn: ") + journals[2].Filename);

    const stat_struct& car = all.stats[0];
    EXPECT_TRUE(car.Included);
    EXPECT_DOUBLE_EQ(car.dist_b, 10);
    EXPECT_DOUBLE_EQ(car.dist_p, 5);
    EXPECT_DOUBLE_EQ(car.dist_t, 8);
    EXPECT_DOUBLE_EQ(car.dist_u, 3000);
    EXPECT_EQ(car.Num_Travel, 3);
    EXPECT_DOUBLE_EQ(car.TidIBil, 65 * 60);
    EXPECT_NEAR(car.co2, 5.0, 1e-6);
    EXPECT_NEAR(car.usage, 1.8, 1e-6);
    // Two fill-up marks; the one without amount and price adds no litres and no kronor.
    EXPECT_EQ(car.fuelings, 2u);
    EXPECT_DOUBLE_EQ(car.volume, 40);
    EXPECT_DOUBLE_EQ(car.cost, 800);
    EXPECT_EQ(all.stats[1].fuelings, 0u) << "fuel code 25 is no fill-up";
    EXPECT_FALSE(all.stats[2].Included);

    const QStringList values = CompilationSummaryValues(all);
    ASSERT_EQ(values.size(), 22);
    ASSERT_EQ(CompilationSummaryTitles().size(), 22);
    EXPECT_EQ(values[0], "2");
    EXPECT_EQ(values[1], "110,00 km");
    EXPECT_EQ(values[4], "2");
    EXPECT_EQ(values[6], "800,00 kr");
    EXPECT_EQ(values[9], amountText(all.totals.usage / (123.001 / 10)) + QStringLiteral(" l/mil"));
    EXPECT_NEAR(all.totals.usage, 7.8, 1e-5);
    EXPECT_EQ(values[10], amountText(123.001 / ((65 + 60 + 10) / 60.0)) + QStringLiteral(" km/t"));
    EXPECT_EQ(values[12], "5");

    const auto table = CompilationJournalTable(all);
    ASSERT_EQ(table.size(), 3u);
    ASSERT_EQ(table[0].size(), 24);
    EXPECT_EQ(table[1][0], "Firmabil");
    EXPECT_EQ(table[1][2], "1");
    EXPECT_EQ(table[2][2], "1122334455667788");
    EXPECT_EQ(table[2][6], QString()) << "a 0 leaves its cell empty";

    // "Arbete" unticked: commute trips add nothing, their fill-ups still count.
    CompilationChoice noCommute = March();
    noCommute.commute = false;
    const CompilationResult without = Run(noCommute);
    EXPECT_DOUBLE_EQ(without.stats[0].dist_t, 0);
    EXPECT_EQ(without.stats[0].Num_Travel, 2);
    EXPECT_DOUBLE_EQ(without.stats[0].TidIBil, 45 * 60);
    EXPECT_EQ(without.stats[0].fuelings, 2u);
}

TEST_F(CompilationTest, SelectionByJournalAndGroup)
{
    journals.push_back({QStringLiteral("A"), Write(1, QStringLiteral("A"), 0, {{1, 8, 30, 1000, t_buisness}}), 1, 0});
    journals.push_back({QStringLiteral("B"), Write(2, QStringLiteral("B"), 3, {{1, 8, 30, 2000, t_buisness}}), 2, 3});
    journals.push_back({QStringLiteral("C"), Write(3, QStringLiteral("C"), 0, {{1, 8, 30, 4000, t_buisness}}), 3, 0});
    struct Case {
        CompilationSelection selection;
        std::optional<quint64> id;
        std::optional<quint8> group;
        double km;
    };
    for (const Case& c : {Case {CompilationSelection::Group, {}, 0, 5}, Case {CompilationSelection::Group, {}, 3, 2},
                          Case {CompilationSelection::Group, {}, {}, 0}, Case {CompilationSelection::One, 2, {}, 2},
                          Case {CompilationSelection::One, {}, {}, 0}, Case {CompilationSelection::All, {}, {}, 7}}) {
        CompilationChoice choice = March();
        choice.selection = c.selection;
        choice.journalId = c.id;
        choice.group = c.group;
        EXPECT_DOUBLE_EQ(Run(choice).totals.dist_b, c.km) << int(c.selection);
    }
}

TEST_F(CompilationTest, LongDistancesStayExactAndNoDivisionByZero)
{
    // 16,777,216 m and ten trips of 1 m: summed in 32-bit floats each metre would be lost. The
    // trips take no time at all, so there is no average speed.
    std::vector<Trip> trips {{1, 8, 0, 16777216.0f, t_buisness, -1, 2.0f}};
    for (int i = 0; i < 10; ++i)
        trips.push_back({2 + i, 8, 0, 1, t_buisness});
    journals.push_back({QStringLiteral("Lång"), Write(5, QStringLiteral("Lång"), 0, trips), 5, 0});
    journals.push_back({QStringLiteral("Tom"), Write(6, QStringLiteral("Tom"), 0, {{1, 8, 0, 0, t_ignore}}), 6, 0});

    const CompilationResult result = Run(March());
    EXPECT_DOUBLE_EQ(result.stats[0].dist_b, 16777.226);
    EXPECT_FALSE(result.stats[0].avg_speed.has_value());
    EXPECT_FALSE(result.stats[1].avg_consump.has_value());
    const QStringList values = CompilationSummaryValues(result);
    EXPECT_EQ(values[1], "16777,23 km");
    EXPECT_EQ(values[10], QString()) << "no driving time: no average speed";

    // Nothing counted at all: both averages empty, never "NAN".
    CompilationChoice none = March();
    none.business = false;
    const QStringList empty = CompilationSummaryValues(Run(none));
    EXPECT_EQ(empty[9], QString());
    EXPECT_EQ(empty[10], QString());
}

TEST_F(CompilationTest, WholeJournalPeriodAndEmptyJournals)
{
    journals.push_back({QStringLiteral("Ny"), Write(7, QStringLiteral("Ny"), 0, {}), 7, 0});
    journals.push_back({QStringLiteral("Gammal"),
                        Write(8, QStringLiteral("Gammal"), 0, {{1, 8, 30, 1000, t_buisness}, {45, 8, 30, 1000, t_buisness}}),
                        8, 0});
    CompilationChoice whole = March();
    whole.wholeJournal = true;
    const CompilationResult result = Run(whole);
    EXPECT_EQ(lines.value(0), QStringLiteral("Varning: Körjournal Ny saknar körjournaldata"));
    EXPECT_EQ(result.compiled, 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(result.totals.dist_b, 2);
    EXPECT_EQ(Run(March()).totals.dist_b, 1);
}

TEST_F(CompilationTest, WholeJournalPeriodWidensOverTheJournalsInTurn)
{
    // Lang runs 1..20 March and was read out on 25 March; Kort runs 1..5 March and was read out on
    // 10 March. Kort is compiled over the span widened so far, up to 20 March, which it has not
    // been read out for; Lang, read first, is compiled over its own span without a warning.
    journals.push_back({QStringLiteral("Lang"),
                        Write(1, QStringLiteral("Lang"), 0, {{1, 8, 30, 1000, t_buisness}, {20, 8, 30, 2000, t_buisness}},
                              fixture::days(2024, 3, 25)),
                        1, 0});
    journals.push_back({QStringLiteral("Kort"),
                        Write(2, QStringLiteral("Kort"), 0, {{1, 8, 30, 4000, t_buisness}, {5, 8, 30, 8000, t_private}},
                              fixture::days(2024, 3, 10)),
                        2, 0});
    CompilationChoice whole;
    whole.from = QDate(2024, 3, 2);  // the pickers' days before the widening
    whole.to = QDate(2024, 3, 3);
    whole.wholeJournal = true;
    whole.now = fixture::days(2024, 4, 1);
    const CompilationResult result = Run(whole);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Varning: Körjournal Kort har inte lästs ut för önskad period, senast utläst: ")
                            + QLocale().toString(QDate(2024, 3, 10), QLocale::ShortFormat));
    EXPECT_TRUE(result.warnings);
    EXPECT_EQ(result.compiled, 2);
    EXPECT_DOUBLE_EQ(result.totals.dist_b, 7);
    EXPECT_DOUBLE_EQ(result.totals.dist_p, 8);
    EXPECT_EQ(result.from, QDate(2024, 3, 1));
    EXPECT_EQ(result.to, QDate(2024, 3, 20));

    // The same journals in the other order: Kort's own span first, no warning for it, and none
    // for Lang, read out after its last trip.
    std::swap(journals[0], journals[1]);
    EXPECT_FALSE(Run(whole).warnings) << lines.join(QLatin1Char('\n')).toStdString();

    // A trip dated after now does not widen the period.
    whole.now = fixture::days(2024, 3, 15);
    EXPECT_EQ(Run(whole).to, QDate(2024, 3, 5));
}
