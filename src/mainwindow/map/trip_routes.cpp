#include "mainwindow/map/trip_routes.h"

#include "journal/date_time.h"
#include "journal/text_field.h"

#include <QLocale>

namespace resbok {

namespace {

QString PinHint(double dateTime, const QString& name)
{
    QString hint = QLocale().toString(toQDateTime(dateTime), QLocale::ShortFormat);
    if (!name.isEmpty())
        hint += QStringLiteral("\r\n") + name;
    return hint;
}

TMapRoute RouteOf(const ResbokStruct& first, const ResbokStruct& last, const QString& lineHint)
{
    return MakeMapRoute(first.o_start_lat, first.o_start_lon, PinHint(first.o_start_date_time, WcharToStr(first.start_name)),
                        last.o_slut_lat, last.o_slut_lon, PinHint(last.o_slut_date_time, WcharToStr(last.slut_name)),
                        lineHint);
}

} // namespace

TMapRouteArray TripMapRoutes(const std::vector<ResbokStruct>& records, std::span<const TripRowSpan> rows)
{
    const auto exists = [&](const TripRowSpan& r) {
        return r.first >= 0 && r.first <= r.last && std::size_t(r.last) < records.size();
    };
    std::vector<TripRowSpan> shown;
    for (const TripRowSpan& r : rows) {
        if (exists(r))
            shown.push_back(r);
    }
    if (shown.empty())
        return {};
    if (shown.size() > kMaxRoutesOnMap)
        return {RouteOf(records[shown.front().first], records[shown.back().last], QString())};

    TMapRouteArray routes;
    routes.reserve(shown.size());
    for (const TripRowSpan& r : shown) {
        const QString distance = r.distanceText.trimmed();
        routes.push_back(RouteOf(records[r.first], records[r.last],
                                 distance.isEmpty() ? QString() : QStringLiteral("Körsträcka: ") + distance
                                         + QStringLiteral(" km")));
    }
    return routes;
}

} // namespace resbok
