/*
 * Formats downloaded trips and stored journal points as rows of text for two grids. Each row
 * function returns its cells in the order of the matching title function, so a column has to be
 * added or moved in both. Values that can't be shown become an empty cell, a dash or a Swedish
 * word for invalid or unknown, so a damaged record still gives a full row. Date texts follow the
 * default locale.
 */
#include "device/support/journal_viewer_rows.h"

#include "device/protocol/zentravox_kavlon.h"
#include "journal/records/number_text.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace resbok::device {

namespace {

QString dateTimeText(const QDateTime& t) { return t.isValid() ? QLocale().toString(t, QLocale::ShortFormat) : QString(); }

} // namespace

QStringList TripTitles()
{
    return {QStringLiteral("Restyp"), QStringLiteral("Körsträcka (km)"), QStringLiteral("Lat"), QStringLiteral("Lon"),
            QStringLiteral("Startpunkt"), QStringLiteral("Starttid"), QStringLiteral("Lat"), QStringLiteral("Lon"),
            QStringLiteral("Slutpunkt"), QStringLiteral("Sluttid"), QStringLiteral("Medelhastighet (km/t)"),
            QStringLiteral("Förare"), QStringLiteral("Data")};
}

QStringList TripRow(const ResbokDataStruct& t, const QString& startName, const QString& endName)
{
    QString speed;
    // The end must be strictly later than the start, which keeps the division away from zero and
    // negative hours; otherwise the speed cell stays empty. For example, 45000 metres in 30
    // minutes is 45 / 0.5 = 90 km/h.
    if (t.StartTid.isValid() && t.SlutTid.isValid() && t.SlutTid > t.StartTid) {
        const double hours = double(t.StartTid.msecsTo(t.SlutTid)) / 3600000.0;
        speed = fixedText(t.Distance / 1000.0 / hours, 2);
    }
    // Each mark brings its own leading space and the final trim removes the first one, so both
    // together read "Knapp Passage".
    QString data;
    if (t.KnappPunkt)
        data += QStringLiteral(" Knapp");
    if (t.TravelType == kPassageTravelType)
        data += QStringLiteral(" Passage");
    return {t.TravelType == 1 ? QStringLiteral("Tjänst") : t.TravelType == 2 ? QStringLiteral("Privat") : QString(),
            fixedText(t.Distance / 1000.0, 2),
            fixedText(t.StartLat, 5),
            fixedText(t.StartLon, 5),
            startName,
            dateTimeText(t.StartTid),
            fixedText(t.SlutLat, 5),
            fixedText(t.SlutLon, 5),
            endName,
            dateTimeText(t.SlutTid),
            speed,
            t.UserID != 0 ? QString::number(t.UserID) : QString(),
            data.trimmed()};
}

QStringList PointTitles()
{
    return {QStringLiteral("Post"), QStringLiteral("Lat"), QStringLiteral("Lon"), QStringLiteral("Namn"),
            QStringLiteral("Tid"), QStringLiteral("Typ"), QStringLiteral("Logg"), QStringLiteral("Förare"),
            QStringLiteral("Sträcka"), QStringLiteral("Restyp")};
}

QString LogReasonText(int reason)
{
    // Codes 2 and 6 have no text of their own and end in the default, like values outside the
    // list.
    switch (reason) {
    case 0: return QStringLiteral("Uppstart, position från eeprom");
    case 1: return QStringLiteral("Upstart, position från GPS");
    case 3: return QStringLiteral("Längre stillastående");
    case 4: return QStringLiteral("Förflyttning efter stillastående");
    case 5: return QStringLiteral("Backup");
    case 7: return QStringLiteral("Betalstation");
    case 8: return QStringLiteral("Tryckknapp");
    case 9: return QStringLiteral("Uppstart, ny plats");
    case 10: return QStringLiteral("Förlorat satellitkontakt");
    case 11: return QStringLiteral("Satellitkontakt, ny plats (färja?)");
    case 12: return QStringLiteral("Satellitkontakt, samma plats (Garage?)");
    default: return QStringLiteral("okänd");
    }
}

QStringList PointRow(const LogBook& p, std::size_t index, const QString& name)
{
    // Two-digit year: 79 is read as 2079, 80 as 1980. Dates are shown as stored, without the
    // period correction of the date repair.
    const int year = p.Time.Year < 80 ? 2000 + p.Time.Year : 1900 + p.Time.Year;
    const QDate date(year, p.Time.Month, p.Time.Day);
    const QTime time(p.Time.Hour, p.Time.Minute, p.Time.Second);
    // The stored time is UTC and is shown in local time, so the day can change: 23:30 UTC on 1
    // January is 00:30 on 2 January in Swedish winter time.
    const QString when = date.isValid() && time.isValid()
                             ? QLocale().toString(QDateTime(date, time, Qt::UTC).toLocalTime(), QLocale::ShortFormat)
                             : QStringLiteral("ogiltig");
    // Indexed by the numeric value of Rec, so the order of these names must follow those values.
    static const char* const kTypes[] = {"Startpunkt", "Slutpunkt", "Passagepunkt", "Manuellpunkt"};
    QString distance;
    // NaN is tested first because it compares false with everything and would otherwise leave the
    // cell empty, as a distance of exactly 0 does.
    if (std::isnan(p.Distance))
        distance = QStringLiteral("ogiltig");
    else if (p.Distance > 0)
        distance = fixedText(p.Distance / 1000.0, 3);
    else if (p.Distance < 0)
        distance = QStringLiteral("-");
    QString travel;
    // An end record shows no travel type; for the others, values outside 0 to 2 leave the cell
    // empty.
    if (p.Rec != RecEnd)
        travel = p.TravelType == 0 ? QStringLiteral("Auto")
                 : p.TravelType == 1 ? QStringLiteral("Tjänst")
                 : p.TravelType == 2 ? QStringLiteral("Privat")
                                     : QString();
    return {QString::number(index),
            fixedText(p.Pos.lat, 5),
            fixedText(p.Pos.lon, 5),
            TZentravoxKavlon::GoodLatLon(p.Pos.lat, p.Pos.lon) ? name : QStringLiteral("Ogiltig koordinat"),
            when,
            QString::fromUtf8(p.Rec < 4 ? kTypes[p.Rec] : "okänd"),
            LogReasonText(p.Reason),
            QString::number(p.Driver),
            distance,
            travel};
}

} // namespace resbok::device
