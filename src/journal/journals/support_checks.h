#pragma once
// The support staff's read-only looks at a journal and the data folder: the calendar listing of
// a year, the plausibility check of the open journal, the gaps between one trip's end and the
// next trip's start, and the state of every journal file. Each gives the lines or rows a
// window shows; nothing is changed.

#include "journal/records/resbok_struct.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace resbok {

// Short weekday name, 0 Sunday .. 6 Saturday; empty for any other index.
QString WeekdayName(int index);

// The heading and one line per day of the year: date, weekday, day class, season and half-day
// flags and the day's name.
QStringList CalendarTestLines(int year);

// The three passes over the records (positions and distances, dates and order, average speeds),
// the heading lines and the closing line. now 0: the current time.
QStringList JournalCheckLines(const std::vector<ResbokStruct>& records, double now = 0);

// A stretch from one trip's end to the next trip's start longer than 500 m.
struct MovementGap {
    int trip = 0;          // the trip before the gap; the gap ends at trip + 1
    double distance = 0;   // metres as the crow flies
};
std::vector<MovementGap> UnloggedMovements(const std::vector<ResbokStruct>& records);
QString GapLine(const std::vector<ResbokStruct>& records, const MovementGap& gap);

// The "ID nummer" cell of the data-folder list: decimal below 2^32, else 16 hexadecimal digits.
QString RecorderIdCell(quint64 id);

// What opening a journal file for reading and writing with exclusive access tells:
// "Filen kan ej öppnas", "Filen finns men är tom" or "Möjligen skadad".
QString JournalFileStatus(const QString& path);

// The list item of a stored number, or the number itself when it lies outside the list (a
// damaged journal).
QString ListItemOrNumber(const QStringList& items, qint64 value);

} // namespace resbok

namespace resbok {

// A map hint for a route end: prefix, CR LF, the date-time in the user's format, and CR LF with
// the trimmed name when there is one.
QString FormatStopHint(const QString& prefix, double dateTime, const QString& name);

// One stored field of a record as the record viewer shows it.
struct RecordField {
    QString label;
    QString text;
};
// Every shown field of the record in viewer order; list values out of range show their number.
std::vector<RecordField> RecordViewerFields(const ResbokStruct& record);
// The flag bits in the viewer's order (0..6, 8, 7, 9..13) with their captions.
std::vector<std::pair<QString, bool>> RecordViewerFlags(const ResbokStruct& record);

// One row of the data-folder journal list.
struct DataFolderRow {
    QString name, regNumber, category, id, file, status;
};
struct LoggListStruct;
// The journal list's entries ("OK"), then every other "Log_*.bin" of the folder with the state
// of its file.
std::vector<DataFolderRow> DataFolderJournals(const std::vector<LoggListStruct>& list, const QString& folder,
                                              const std::function<QString(int)>& categoryName);

} // namespace resbok

namespace resbok {

// How far from a trip's start or end (minutes) an app report may lie and still be tied to it, as
// the journal's own merge of the reports ties them.
inline constexpr qint64 kAppReportWindowMinutes = 1440;

// The "Information" of one app report against the journal: empty when it ties to a trip's start
// or end and its odometer reading (metres, when haveTrip) agrees; otherwise what is wrong.
QString AppReportInformation(const std::vector<ResbokStruct>& records, double time, bool haveFuel, bool haveTrip,
                             float tripMeter);

} // namespace resbok

namespace resbok {

struct FtpReporterStruct2;
// One row of the app report list: "Tidpunkt", "Mätarställning", "Volym", "Pris", "Bränsletyp",
// "Fyllnadsgrad (%)", "Restyp", "Ärende", "Platsnamn", "Förare", "Information" (the last from
// AppReportInformation when the journal has trips).
QStringList AppReportRow(const FtpReporterStruct2& report, const std::vector<ResbokStruct>& records);

} // namespace resbok
