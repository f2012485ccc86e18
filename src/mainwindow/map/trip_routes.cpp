/*
 * Builds the map routes for a trip-grid selection in two stages. TripGridRoutes turns row numbers
 * into spans of journal records plus the distance text of each row, and TripMapRoutes drops the
 * spans without records and makes the routes. The dropping comes before the count, so such rows do
 * not push a selection over the limit.
 */
#include "mainwindow/map/trip_routes.h"

#include "journal/records/text_field.h"
#include "mainwindow/grid/grid_cells.h"

namespace resbok {

namespace {

// The locale's date and time (with seconds), the date alone at midnight, as the grid shows them.
QString PinHint(double dateTime, const QString& name)
{
    QString hint = StampText(dateTime, StampFormat::DateTime);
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
    // The sign and order tests come first, so the cast to std::size_t only sees values from 0 up.
    // With 5 records the span 3 to 4 passes, while 3 to 5 fails.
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
    // Exactly 100 rows still give a route each; 101 give a single one, without a line hint.
    if (shown.size() > kMaxRoutesOnMap)
        return {RouteOf(records[shown.front().first], records[shown.back().last], QString())};

    TMapRouteArray routes;
    routes.reserve(shown.size());
    for (const TripRowSpan& r : shown) {
        const QString distance = r.distanceText.trimmed();
        // "12,5" becomes "Körsträcka: 12,5 km", while a blank text gives an empty hint instead of
        // a unit without a number.
        routes.push_back(RouteOf(records[r.first], records[r.last],
                                 distance.isEmpty() ? QString() : QStringLiteral("Körsträcka: ") + distance
                                         + QStringLiteral(" km")));
    }
    return routes;
}

TMapRouteArray TripGridRoutes(const GridBuild& build, const JournalState& journal, int startRow, int endRow)
{
    const int rows = int(build.ResbokIndex.size());
    if (startRow < 1 || endRow < 1 || startRow > rows || endRow > rows)
        return {};
    constexpr int kDistanceColumn = 1;  // "Körsträcka"
    std::vector<TripRowSpan> spans;
    // Rows may come in either order: 5 and 3 give 3, 4, 5. They count from 1, while ResbokIndex
    // and GridCellText take row - 1.
    for (int row = std::min(startRow, endRow); row <= std::max(startRow, endRow); ++row) {
        const ResbokIndexStruct& x = build.ResbokIndex[std::size_t(row - 1)];
        spans.push_back({int(x.start_index), int(x.slut_index),
                         GridCellText(GridKind::Trip, build, journal, row - 1, kDistanceColumn)});
    }
    return TripMapRoutes(journal.ResbokData, spans);
}

} // namespace resbok
