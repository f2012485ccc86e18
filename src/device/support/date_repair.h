#pragma once
// The date-stamp repair of a second-family recorder: GPS receivers count weeks modulo 1024, so a
// recorder can store dates 7168 days off. The journal points are read straight from flash, shown
// with corrected dates for the support staff to edit within the order of the journal, and the
// dates are written back into flash and the settings block.

#include "device/protocol/zentravox_kavlon.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace resbok::device {

inline const QDate kEarliestRepairDate {2009, 1, 1};

struct DatePoint {
    ResbokData rec;      // as stored; rec's date bytes are rewritten from `date` when saved
    QDate date;          // the date shown and saved; invalid when the stored one is no date
    bool timeValid = false;
};

// The stored date of a point as the repair first offers it (invalid when it is no date).
QDate CorrectedDate(std::uint8_t year, std::uint8_t month, std::uint8_t day, const QDateTime& now);

// The journal points of the recorder plus its current position from the settings block.
std::vector<DatePoint> DatePoints(const std::vector<ResbokData>& stored, const EEPROM_data& ee, const QDateTime& now);

// The UTC date-time of a point, or invalid.
QDateTime PointDateTime(const DatePoint& p);

enum class DateMark { Normal, Faulty, OutOfOrder };
struct DateMarks {
    std::vector<DateMark> marks;
    int faulty = 0;   // red and yellow together
};
// Red for no date or one outside 2009-01-01 .. now, yellow for a date before the last good one.
DateMarks MarkDates(const std::vector<DatePoint>& points, const QDateTime& now);

// Whether row `row` may take `date`: with its own time it must lie between the previous point
// (2009-01-01 00:00 for the first) and the next one (now for the last), both inclusive.
bool DateEditAllowed(const std::vector<DatePoint>& points, std::size_t row, const QDate& date, const QDateTime& now);

// "Spara och Avsluta" is offered only while every point holds a date.
bool AllDatesValid(const std::vector<DatePoint>& points);

// The texts of one grid row: "Post", "Lat", "Lon", "Namn", "Datum", "UTC Tid", "Typ".
QStringList DatePointRow(const DatePoint& p, std::size_t index, const QString& placeName);

// What the repair asks of the window: the PIN check and the dialog, which edits the points'
// dates and answers whether to save.
struct DateRepairUi {
    std::function<void(const QString&)> line;
    std::function<bool()> pinOk;
    std::function<bool(std::vector<DatePoint>&)> edit;
};

// The whole repair on the connected-or-not recorder: connects, reads, lets the user edit, writes
// on saving. The recorder is disconnected on every way out.
void RunDateRepair(TZentravoxKavlon& d, const QDateTime& now, const DateRepairUi& ui);

} // namespace resbok::device
