#pragma once
// Reports from the drivers' app (odometer readings, fill-ups, travel type, purpose, place name,
// driver): the record, reading the server's two forms (report objects and report files), sorting,
// dropping what lies outside the journal, and merging each report into the trip whose start or end
// lies nearest in time. Fetching them is the server library's job (server/report_fetch.h).

#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <vector>

namespace resbok {

struct FtpReporterStruct2 {
    QString Filename;           // the report file's name; empty for report objects
    double TimeStamp = 0;       // local time
    float TripMeter = -1;       // odometer reading in metres
    float fuel_amount = -1;
    float fuel_cost = -1;       // price per unit
    fuel_type fuel = gasoline95;
    int partfuel = 100;         // fill level in percent, as sent
    int restyp = -1;            // travel type (t_type), -1 none
    QString purpose;
    QString name;               // place name
    QString driver;
    bool HaveFuel = false;
    bool HaveTrip = false;      // carries an odometer reading
};

// The app's fuel codes: 1 diesel, 2 E85, 3 Biogas 50, 4 electricity, 5 HVO100, anything else 95.
fuel_type ReportFuel(int code);

// Appends the report objects of one answer. An element that lacks a member or whose time cannot
// be read stops the reading: reports are cut back to what they were and false is returned.
bool ParseApiReports(const QJsonArray& answer, std::vector<FtpReporterStruct2>& reports);

// One report file (UTF-8, one value a line) into the report; its file name and time stay.
void ParseReportFile(const QByteArray& text, FtpReporterStruct2& report);

// The time in a report file's name ("<key>_20240502T081500123.txt"); 2000-01-01 when it gives none.
double ReportFileNameToTime(const QString& name);

// A listed report file belongs to the key when its name before the first "_" is the key (case
// ignored), and it is a plain file name (no folders, "..", or control characters).
bool ReportFileBelongsTo(const QString& name, const QString& key);

// By time, equal times in their order.
void SortReports(std::vector<FtpReporterStruct2>& reports);
// Keeps the reports from an hour before the first trip to an hour after the last.
void DropReportsOutsideJournal(const std::vector<ResbokStruct>& records, std::vector<FtpReporterStruct2>& reports);

struct ReportMerge {
    int merged = 0;
    int unmatched = 0;      // no trip start or end within 24 hours
    int refusedReadings = 0;
    bool error() const { return unmatched > 0 || refusedReadings > 0; }
};

// Merges sorted reports into the journal: odometer readings locked where they fit the other
// locked readings, fill-ups moved onto their trips, travel types, purposes and place names filled
// in where the journal has none of its own. One pass over trips and reports.
ReportMerge MergeReports(std::vector<ResbokStruct>& records, const std::vector<FtpReporterStruct2>& reports,
                         StatusSink& status);

} // namespace resbok
