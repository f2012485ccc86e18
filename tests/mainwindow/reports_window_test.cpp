// The drivers' app reports fetched from the stand-in server and merged into the open journal.
#include "form_fixture.h"
#include "journal/figures/fuel_fillups.h"
#include "journal/records/text_field.h"
#include "mainwindow/status_window.h"
#include "support/journal_fixture/byte_put.h"
#include "support/journal_fixture/journal_bytes.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace reports_window_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xABCDE;  // "00000000000abcde"; its report files are named "abcde_..."

// Numbers travel as strings, as the fields of the JSON report do here. The tests read "-1" and "0"
// as no figure given: of the reports in the first test, the one with volume "40" is counted as a
// fueling.
QJsonObject reportObject(const char* time, const char* odometer, const char* volume, const char* price,
                         const char* purpose, const char* type = "x")
{
    return {{"timestamp", time}, {"odometer", odometer}, {"volume", volume}, {"price", price},
            {"partfuel", "100"}, {"fueltype", "1"}, {"traveltype", type}, {"purpose", purpose},
            {"placename", ""}, {"driver", "-1"}};
}

class ReportsWindowTest : public FormTest {
protected:
    // Order matters: the form starts on a folder without this journal, then the file is written,
    // the places are loaded, the unit is chosen and the journal is read from disc. A failed load
    // shows up here as a failed expectation, not as a null form.
    std::unique_ptr<TForm1> WindowWithJournal()
    {
        fixture::HeaderSpec h;
        h.id = kId;
        h.model = 1;
        h.regplate = QStringLiteral("ABC123");
        // Must match the number of days in the loop below, which appends one trip record per day
        // after the header.
        h.numRecords = 3;
        QByteArray bytes = fixture::headerBytes(h);
        // Trips start at 08:00 on 1, 4 and 5 April. The gap after the first leaves 2 April 20:00
        // 36 hours from the starts on both sides, well outside the 24-hour limit.
        for (int day : {1, 4, 5}) {
            fixture::TripSpec t = fixture::tripAt(fixture::days(2024, 4, day, 8), 30, 10000);
            t.endLat = t.startLat;  // every trip starts where the one before ended
            t.endLon = t.startLon;
            QByteArray trip = fixture::tripBytes(t);
            // Patched straight into the serialised record at the struct's own offset, so the value
            // has to be exactly 32 bits wide.
            fixture::put(trip, offsetof(ResbokStruct, travel_type_source), std::uint32_t(t_places));
            bytes += trip;
        }
        auto form = Started();
        // Written after the first tick, which opens the only journal of the folder by itself.
        EXPECT_TRUE(fixture::writeFile(data.filePath(JournalFileName(kId)),
                                       fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));
        EXPECT_EQ(LoadPlaces(*form), PlacesStep::Loaded);
        form->Journal.ActiveUnit = kId;
        EXPECT_EQ(form->LoadResbokDataFromDisc(false), LoadOutcome::Loaded);
        return form;
    }

    // Closes the status window whenever it waits with "Stäng"; counts how often.
    void CloseErrorsOf(TForm1& form)
    {
        // Owned by the form, so the polling ends when the form is destroyed.
        auto* timer = new QTimer(&form);
        QObject::connect(timer, &QTimer::timeout, &form, [this, &form] {
            // The enabled button is what tells a window waiting for the user from one still
            // showing progress. The timer has to do this because the click handler under test does
            // not return while the window waits.
            if (form.StatusWindow->isVisible() && form.StatusWindow->isModal() && form.StatusWindow->Button1->isEnabled()) {
                ++errorsShown;
                form.StatusWindow->Button1->click();
            }
        });
        timer->start(20);
    }

    static QString memo(const TForm1& form) { return form.StatusWindow->Memo1->toPlainText(); }
    int errorsShown = 0;
};

} // namespace

TEST_F(ReportsWindowTest, ReportsFromTheServerAreMergedIntoTheirTrips)
{
    auto form = WindowWithJournal();
    CloseErrorsOf(*form);
    control(*server_, QJsonObject {{"reports", QJsonObject {{"00000000000abcde", QJsonArray {
        reportObject("2024-04-01 08:00", "12345", "-1", "-1", "Kundbesök", "1"),
        reportObject("2024-04-04 08:30", "0", "40", "20", ""),   // end of trip 1: a fill-up for trip 2
        reportObject("2024-04-02 20:00", "0", "0", "0", "Ingenstans"),  // no trip within 24 hours
        reportObject("2024-03-01 08:00", "0", "0", "0", "Före journalen"),
    }}}}});
    // The name before the underscore picks the journal: the id without leading zeros, or the
    // plate. "abcdef" merely begins with this id and belongs to another unit. The sixth line of
    // the content ends up as the purpose and the seventh as the place name.
    putFile(*server_, "quindle/reporter/abcde_20240405T080000000.txt", "\n0\n0\nx\n1\nFrån fil\n");
    putFile(*server_, "quindle/reporter/abcdef_20240405T083000000.txt", "\n0\n0\nx\n\n\nFel bil\n");
    putFile(*server_, "quindle/reporter/ABC 123_20240405T082000000.txt", "\n0\n0\nx\n\n\nGården\n");

    form->GetTripMeterFromServerClick();
    EXPECT_EQ(errorsShown, 1);  // the report no trip takes
    EXPECT_TRUE(memo(*form).contains(QStringLiteral("Ingen matchande start/slutpunkt funnen inom 24 timmar")));

    const auto& trips = form->Journal.ResbokData;
    // The report gives kilometres and the journal keeps metres: 12345 becomes 12345000.
    EXPECT_EQ(trips[0].trip_in, 12345000.0f);
    EXPECT_TRUE(trips[0].flags.GetBit(rflag::TripInLocked));
    EXPECT_EQ(WcharToStr(trips[0].purpose), QStringLiteral("Kundbesök"));
    EXPECT_EQ(trips[0].o_travel_type, t_private);
    // The fill-up reported at 08:30 on 4 April, when trip 1 ends, is booked on the next trip,
    // while its text goes into the purpose of trip 1.
    EXPECT_TRUE(IsFillUp(trips[2]));
    EXPECT_EQ(trips[2].fuel, diesel);
    EXPECT_TRUE(WcharToStr(trips[1].purpose).startsWith(QStringLiteral("Bränslepåfyllning 40,00liter Diesel")));
    EXPECT_EQ(WcharToStr(trips[2].purpose), QStringLiteral("Från fil"));
    // 08:20 is 20 minutes after the start of trip 2 and 10 before its end, and the name lands on
    // the end point.
    EXPECT_EQ(WcharToStr(trips[2].slut_name), QStringLiteral("Gården"));  // the plate with its blank
    EXPECT_EQ(StandInRequestCount(*server_, "/quindle/reporter/abcdef_20240405T083000000.txt"), 0);
    EXPECT_EQ(form->Journal.NumFuelings, 1);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);

    // Fetched again: what is already in stays as it is.
    const std::vector<ResbokStruct> before = trips;
    // trips refers to the live vector, so the comparison needs the copy in before. The unmatched
    // report is shown again, which brings the count to 2.
    form->GetTripMeterFromServerClick();
    EXPECT_EQ(errorsShown, 2);
    for (std::size_t i = 0; i < trips.size(); ++i) {
        EXPECT_EQ(trips[i].flags, before[i].flags) << i;
        EXPECT_EQ(trips[i].fuel_amount, before[i].fuel_amount) << i;
        EXPECT_EQ(trips[i].purpose, before[i].purpose) << i;
    }
}

TEST_F(ReportsWindowTest, AServerFailureChangesNothingAndSaysSo)
{
    auto form = WindowWithJournal();
    CloseErrorsOf(*form);
    control(*server_, QJsonObject {{"reports", QJsonObject {{"00000000000abcde", QJsonArray {
        reportObject("2024-04-01 08:00", "12345", "-1", "-1", "Kundbesök")}}}}});
    FailNextStandInRequest(*server_, "GetReports", 500);
    const std::vector<ResbokStruct> before = form->Journal.ResbokData;
    // Cleared first, so that the check after the fetch reflects the fetch and not the loading.
    form->Journal.MustSaveResbokData = false;
    form->GetTripMeterFromServerClick();
    EXPECT_EQ(errorsShown, 1);
    EXPECT_TRUE(memo(*form).contains(QStringLiteral("Misslyckad anslutning till Brastavik API")));
    EXPECT_TRUE(memo(*form).contains(QStringLiteral("Fel vid anslutning till server.")));
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->Journal.ResbokData[0].purpose, before[0].purpose);
    // The same 08:00 report sets this lock in the merging test, so a clear flag shows that it was
    // not applied.
    EXPECT_FALSE(form->Journal.ResbokData[0].flags.GetBit(rflag::TripInLocked));
}

TEST_F(ReportsWindowTest, RefusalsComeBeforeAnyNetworkWorkInTheirOrder)
{
    auto form = WindowWithJournal();
    CloseErrorsOf(*form);
    const std::vector<ResbokStruct> trips = form->Journal.ResbokData;
    // The model is unsupported in each row, so the first row has three reasons to refuse and the
    // third has two. The expected text shows which check comes first.
    struct Case {
        bool trips;
        quint64 unit;
        model_type model;
        const char* refusal;
    } cases[] {
        {false, 0, Zentravox, "Ingen körjournal finns inläst"},   // no trips before no journal chosen
        {false, kId, Zentravox, "Ingen körjournal finns inläst"},
        {true, 0, Zentravox, "Ingen körjournal vald"},
        {true, kId, Zentravox, "Funktionen stöds inte till Zentravox"},
    };
    // Requests for reports (REST or report files) the stand-in has had so far.
    const auto reportRequests = [] {
        int n = 0;
        for (const QJsonValue& r : received(*server_).value("requests").toArray()) {
            const QString path = r.toObject().value("path").toString();
            // The condition adds 0 or 1, so a path that matches both words still counts once.
            n += path.contains("GetReports") || path.contains("reporter");
        }
        return n;
    };
    // Taken after the set-up, so requests made while the window started do not disturb the
    // comparison at the end.
    const int requests = reportRequests();
    for (const Case& c : cases) {
        // Trips, unit and model are set anew for each row, since the row before may have emptied
        // the list or cleared the unit.
        form->Journal.ResbokData = c.trips ? trips : std::vector<ResbokStruct> {};
        form->Journal.ActiveUnit = c.unit;
        form->Journal.lhs.Model = c.model;
        const int shownBefore = errorsShown;
        form->GetTripMeterFromServerClick();
        EXPECT_EQ(errorsShown, shownBefore + 1) << c.refusal;
        // Compared with the end of the memo, so earlier text in it does not matter; trimming
        // removes a trailing line break.
        EXPECT_TRUE(memo(*form).trimmed().endsWith(QString::fromUtf8(c.refusal))) << memo(*form).toStdString();
    }
    EXPECT_EQ(reportRequests(), requests);
}

}  // namespace reports_window_test
