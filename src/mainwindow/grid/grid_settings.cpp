/*
 * Turns the window's stored layout into values the window can apply and back again, and works out
 * which rows of the different grids belong together. ReadWindowSettings and WriteWindowSettings
 * share the small key helpers, so a key changed there changes for both directions. What does not
 * parse is treated as not stored, and widths are clamped after the missing ones are filled in. The
 * placement and pane functions are plain arithmetic on what is passed in. The selection functions
 * search a finished GridBuild, whose rows callers count from 1 while its vector counts from 0.
 */
#include "mainwindow/grid/grid_settings.h"

#include "journal/records/duration_text.h"
#include "journal/records/geo.h"
#include "journal/records/number_text.h"
#include "platform/settings_store.h"

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

// Gives keys such as "MainForm/WorkGrid/Col6" for a width; with the suffix "Type" the key, such as
// "MainForm/ResbokGrid/Col0Type", holds an entry of the column order instead.
QString colKey(StoredGrid grid, int column, const char* suffix = "")
{
    return StoredGridKey(grid) + QStringLiteral("/Col") + QString::number(column) + QLatin1String(suffix);
}

// A missing key and a text that is no whole number both give nullopt, so callers handle a damaged
// value as one that was never stored.
std::optional<int> readInt(const platform::SettingsStore& store, const QString& key)
{
    if (!store.contains(key))
        return std::nullopt;
    bool ok = false;
    const int v = store.value(key).toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

bool readBool(const platform::SettingsStore& store, const QString& key, bool missing)
{
    // A number is tried first, nonzero meaning true. The missing value is returned just for an
    // absent key: a stored text that is no number goes on to toBool below.
    const std::optional<int> v = readInt(store, key);
    if (v)
        return *v != 0;
    if (store.contains(key))  // "true"/"false" as QSettings writes a bool
        return store.value(key).toBool();
    return missing;
}

QString mainKey(const char* name)
{
    return QStringLiteral("MainForm/") + QLatin1String(name);
}

// The widths of one grid, read where stored and filled in where not.
std::vector<int> readWidths(const platform::SettingsStore& store, StoredGrid grid)
{
    const std::vector<int>& design = DefaultColumnWidths(grid);
    std::vector<int> w(design.size());
    // Remembered apart from the widths, since afterwards a design width cannot be told from a
    // stored one of the same size.
    std::vector<bool> present(design.size());
    for (std::size_t c = 0; c < design.size(); ++c) {
        const std::optional<int> v = readInt(store, colKey(grid, int(c)));
        present[c] = v.has_value();
        w[c] = v.value_or(design[c]);
    }
    // Copies another column's width into one that was not stored. With Col5 of the work grid
    // stored as 90 and Col6 missing, column 6 becomes 90 and not its design width of 70.
    auto from = [&](std::size_t c, std::size_t source) {
        if (!present[c])
            w[c] = w[source];
    };
    switch (grid) {
    case StoredGrid::Work:
        from(6, 5);
        break;
    case StoredGrid::Traktamente:
        from(5, 2), from(6, 2), from(7, 2);
        break;
    default:
        break;
    }
    // Clamped last, so that a width taken over from another column is held to the limits too: a
    // stored 0 becomes 10 and 5000 becomes 3000.
    for (int& width : w)
        width = ClampColumnWidth(width);
    return w;
}

} // namespace

// --- Column order

ColumnOrder IdentityColumnOrder()
{
    ColumnOrder order {};
    for (int i = 0; i < kTripColumns; ++i)
        order[i] = i;
    return order;
}

// Nine values, all within 0..8 and none seen twice, must be a permutation. The range test has to
// stand before seen[v], or a damaged value would index outside the array.
bool IsColumnOrder(const std::vector<int>& values)
{
    if (values.size() != kTripColumns)
        return false;
    std::array<bool, kTripColumns> seen {};
    for (int v : values) {
        if (v < 0 || v >= kTripColumns || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

// Needs a valid order, since its values are used as indexes. An order beginning 2, 0, 1 gives
// column 2 position 0, column 0 position 1 and column 1 position 2.
ColumnOrder DisplayPositions(const ColumnOrder& order)
{
    ColumnOrder positions {};
    for (int d = 0; d < kTripColumns; ++d)
        positions[order[d]] = d;
    return positions;
}

// The pairs go both ways, so either title finds the other: 2 with 4, 3 with 5 and 6 with 7.
// Columns 0, 1 and 8 have no partner.
int TripColumnPair(int column)
{
    switch (column) {
    case 2: return 4;
    case 4: return 2;
    case 3: return 5;
    case 5: return 3;
    case 6: return 7;
    case 7: return 6;
    default: return -1;
    }
}

// --- Widths

QString StoredGridKey(StoredGrid grid)
{
    switch (grid) {
    case StoredGrid::Resbok: return QStringLiteral("MainForm/ResbokGrid");
    case StoredGrid::Place: return QStringLiteral("MainForm/PlaceGrid");
    case StoredGrid::Work: return QStringLiteral("MainForm/WorkGrid");
    case StoredGrid::Pay: return QStringLiteral("MainForm/PayGrid");
    case StoredGrid::Traktamente: return QStringLiteral("MainForm/TraktamenteGrid");
    case StoredGrid::Fueling: return QStringLiteral("MainForm/FuelingGrid");
    }
    return {};
}

const std::vector<int>& DefaultColumnWidths(StoredGrid grid)
{
    // The rows stand in the order of the StoredGrid values, because the value is the index. The
    // length of a row also decides how many columns readWidths asks the store for. Being static,
    // the table outlives the references handed out.
    static const std::array<std::vector<int>, kStoredGrids.size()> widths {{
        {60, 60, 250, 115, 250, 115, 55, 55, 200},
        {55, 55, 60, 80, 210, 210, 150, 70, 100, 110, 100, 150},
        {320, 400, 110, 70, 70, 70, 70, 85, 85, 85},
        {60, 400, 115, 70},
        {150, 150, 70, 70, 100, 70, 70, 70},
        {180, 260, 75, 60, 100, 45, 55},
    }};
    return widths[static_cast<std::size_t>(grid)];
}

int ClampColumnWidth(int width)
{
    return std::clamp(width, kMinColumnWidth, kMaxColumnWidth);
}

// --- Reading and writing

WindowSettings ReadWindowSettings(const platform::SettingsStore& store)
{
    WindowSettings s;
    // Subgroups count as well, so a store holding nothing but grid widths is still no first start.
    s.hasMainForm = !store.childKeys(QStringLiteral("MainForm")).isEmpty()
        || !store.childGroups(QStringLiteral("MainForm")).isEmpty();
    s.left = readInt(store, mainKey("Left"));
    s.top = readInt(store, mainKey("Top"));
    s.width = readInt(store, mainKey("Width"));
    s.height = readInt(store, mainKey("Height"));
    s.maximized = readBool(store, mainKey("InitMax"), false);
    // A height of 0 or less is left unset, and SplitPanes then takes the design height.
    if (const std::optional<int> h = readInt(store, mainKey("GridHeight")); h && *h > 0)
        s.gridHeight = h;
    s.stampFormat = readInt(store, mainKey("StampFormat"));
    s.showSignPrice = readBool(store, mainKey("ShowSignPrice"), false);
    // Left unset when the key is absent, so the window can tell "never chosen" from "off"; writing
    // turns the unset state into 1.
    if (store.contains(mainKey("AutoMerge")))
        s.autoMerge = readBool(store, mainKey("AutoMerge"), true);
    s.ignoreFreePassage = readBool(store, StoredGridKey(StoredGrid::Pay) + QStringLiteral("/IgnoreFreePassage"), false);

    for (StoredGrid grid : kStoredGrids) {
        const QString group = StoredGridKey(grid);
        // Any key in the grid's group is enough: a pay grid group holding just IgnoreFreePassage
        // gives that grid a full set of design widths rather than an empty vector.
        if (!store.childKeys(group).isEmpty())
            s.widthsOf(grid) = readWidths(store, grid);
    }
    if (store.contains(colKey(StoredGrid::Resbok, 0, "Type"))) {
        std::vector<int> order;
        // A missing or unreadable position becomes -1, which IsColumnOrder refuses. One damaged
        // entry thus drops the stored order as a whole and the identity order stays.
        for (int d = 0; d < kTripColumns; ++d)
            order.push_back(readInt(store, colKey(StoredGrid::Resbok, d, "Type")).value_or(-1));
        if (IsColumnOrder(order))
            std::copy(order.begin(), order.end(), s.tripOrder.begin());
    }
    return s;
}

void WriteWindowSettings(platform::SettingsStore& store, const WindowSettings& s, bool minimized)
{
    if (!minimized) {
        // A value that is unset leaves the stored key as it was, here and for the other placement
        // values.
        if (s.left)
            store.setValue(mainKey("Left"), *s.left);
        if (s.top)
            store.setValue(mainKey("Top"), *s.top);
        if (s.height)
            store.setValue(mainKey("Height"), *s.height);
        if (s.width)
            store.setValue(mainKey("Width"), *s.width);
        store.setValue(mainKey("InitMax"), s.maximized ? 1 : 0);
        if (s.gridHeight && *s.gridHeight > 0)
            store.setValue(mainKey("GridHeight"), *s.gridHeight);
    }
    // Unlike the placement, these three are written even when unset or untouched, the stamp format
    // as 0 and the merging as 1.
    store.setValue(mainKey("StampFormat"), s.stampFormat.value_or(0));
    store.setValue(mainKey("ShowSignPrice"), s.showSignPrice ? 1 : 0);
    store.setValue(mainKey("AutoMerge"), s.autoMerge.value_or(true) ? 1 : 0);

    for (StoredGrid grid : kStoredGrids) {
        const std::vector<int>& w = s.widthsOf(grid);
        // A grid with an empty vector writes nothing, so its earlier widths stay in the store.
        std::size_t count = w.size();
        // A work grid with 8 columns writes columns 0..6, one with 5 writes all five, and one with
        // 10 writes all ten.
        if (grid == StoredGrid::Work && count != 10)
            count = std::min<std::size_t>(count, 7);
        for (std::size_t c = 0; c < count; ++c)
            store.setValue(colKey(grid, int(c)), w[c]);
    }
    for (int d = 0; d < kTripColumns; ++d)
        store.setValue(colKey(StoredGrid::Resbok, d, "Type"), s.tripOrder[d]);
    store.setValue(StoredGridKey(StoredGrid::Pay) + QStringLiteral("/IgnoreFreePassage"), s.ignoreFreePassage ? 1 : 0);
}

// --- Placement and panes

QRect PlaceWindow(const WindowSettings& stored, const QRect& design, const QRect& area)
{
    QRect r = design;
    if (stored.hasMainForm) {
        if (stored.left)
            r.moveLeft(*stored.left);
        if (stored.top)
            r.moveTop(*stored.top);
        // A damaged size (0, negative) is no window: the design size stands in for it.
        if (stored.width && *stored.width > 0)
            r.setWidth(*stored.width);
        if (stored.height && *stored.height > 0)
            r.setHeight(*stored.height);
    } else {
        // With a work area of 1920 x 1040 at the origin and a design size of 1200 x 800 the window
        // starts at left 360, top 120.
        r.moveLeft(area.left() + (area.width() - r.width()) / 2);
        r.moveTop(area.top() + (area.height() - r.height()) / 2);
    }
    // Never larger than the work area, and wholly inside it.
    r.setWidth(std::min(r.width(), area.width()));
    // The size is cut before the edges are moved: once the window fits the area, pulling in the
    // right edge cannot push the left one out. In an area 1920 wide, left 1800 with width 800 ends
    // at left 1120.
    r.setHeight(std::min(r.height(), area.height()));
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    return r;
}

PaneHeights SplitPanes(int free, std::optional<int> gridHeight, int designLower)
{
    PaneHeights p;
    if (free <= 0)
        return p;
    // With 700 to share and 600 stored, the lower pane gets 380 and the upper keeps 320. With 300
    // to share each limit shrinks to half, 150, so the two limits cannot contradict each other and
    // both panes get 150.
    p.lower = gridHeight && *gridHeight > 0 ? *gridHeight : designLower;
    p.lower = std::min(p.lower, free - std::min(kMinUpperPane, free / 2));
    p.lower = std::max(p.lower, std::min(kMinLowerPane, free / 2));
    p.upper = free - p.lower;
    return p;
}

int ClampSplitter(int upper, int free, int minimum)
{
    if (free <= 0)
        return upper;
    // With 1000 to share and a minimum of 200, a wish of 900 becomes 800 and one of 50 becomes
    // 200. With 300 to share m is 150, which leaves 150 as the one possible height.
    const int m = std::min(minimum, free / 2);
    return std::max(std::min(upper, free - m), m);
}

// --- Selection

namespace {

std::uint32_t derivedIndex(const ResbokIndexStruct& r, int page)
{
    // Rows of the derived grids are counted from 1, so 0 can stand for "no such row" here.
    switch (page) {
    case 2: return r.Arb_index;
    case 3: return r.Betal_index;
    case 4: return r.Trakt_index;
    case 5: return r.Fuel_index;
    default: return 0;
    }
}

} // namespace

int TripRowOfDerivedRow(const GridBuild& build, int page, int row)
{
    // Row 0 must be refused before the search: trips without a derived row hold 0 themselves and
    // would match it.
    if (row <= 0 || page < 2 || page > 5)
        return -1;
    for (std::size_t r = 0; r < build.ResbokIndex.size(); ++r) {
        if (derivedIndex(build.ResbokIndex[r], page) == static_cast<std::uint32_t>(row))
            return static_cast<int>(r) + 1;
    }
    return -1;
}

int TripRowAtTime(const GridBuild& build, double dateTime)
{
    const auto& rows = build.ResbokIndex;
    if (rows.empty())
        return 0;
    // The rows must be in order of start time. With starts at 8, 10 and 14 o'clock, 7 gives row 1,
    // 10 gives row 2, 11 gives row 3 and 15 gives row 3.
    if (rows.front().DateTime >= dateTime)
        return 1;
    if (dateTime >= rows.back().DateTime)
        return static_cast<int>(rows.size());
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const ResbokIndexStruct& r) { return r.DateTime >= dateTime; });
    return it == rows.end() ? 0 : static_cast<int>(it - rows.begin()) + 1;
}

int DerivedRowOfTrip(const GridBuild& build, int page, int tripRow)
{
    if (tripRow < 1 || tripRow > static_cast<int>(build.ResbokIndex.size()))
        return 0;
    return static_cast<int>(derivedIndex(build.ResbokIndex[tripRow - 1], page));
}

int NearestTripRowOfPlace(const GridBuild& build, const std::vector<ResbokStruct>& records, float lat, float lon,
                          std::int32_t radius, int rows)
{
    // The caller's row count is limited to the rows that exist, so a larger one does no harm.
    const int n = std::min(rows, static_cast<int>(build.ResbokIndex.size()));
    int best = -1;
    float bestDistance = 0;
    for (int r = 1; r <= n; ++r) {
        const std::uint32_t last = build.ResbokIndex[r - 1].slut_index;
        // Skipped before the lookup, so an index beyond the records is not read.
        if (last >= records.size())
            continue;
        const float d = CalcDistance(lat, lon, records[last].o_slut_lat, records[last].o_slut_lon);
        // The test on best is needed because bestDistance starts at 0, which no distance is below.
        // The strict comparison keeps the earlier row on a tie.
        if (d <= static_cast<float>(radius) && (best < 0 || d < bestDistance)) {
            best = r;
            bestDistance = d;
        }
    }
    return best;
}

QString SelectionSummary(const GridBuild& build, const std::vector<ResbokStruct>& records, int resbokRow, int first,
                         int last)
{
    const int rows = static_cast<int>(build.ResbokIndex.size());
    if (resbokRow == 0 || records.empty() || first < 1 || last < 1 || first > rows || last > rows)
        return {};
    auto fixed = [](double v, int decimals) { return fixedText(v, decimals); };
    auto valid = [&](const ResbokIndexStruct& r) {
        return r.start_index < records.size() && r.slut_index < records.size() && r.start_index <= r.slut_index;
    };
    // A single row shows the figures already worked out in the index; each optional one appears
    // when its Used flag is set.
    if (first == last) {
        const ResbokIndexStruct& r = build.ResbokIndex[first - 1];
        QString s = QStringLiteral("Rad: ") + QString::number(resbokRow) + QStringLiteral("    Medelhast.: ")
            + fixed(r.avg_speed, 1) + QStringLiteral("km/t");
        if (r.ScaleFactorUsed)
            s += QStringLiteral("    Töjning: ") + fixed(r.ScaleFactor, 2) + QStringLiteral("%");
        if (r.FuelConsumptionUsed)
            s += QStringLiteral("    Medelförb.: ") + fixed(r.FuelConsumption, 2) + QStringLiteral("l/mil");
        if (r.FuelUsageUsed)
            s += QStringLiteral("   åtgång: ") + fixed(r.FuelUsage, 2) + QStringLiteral("liter");
        if (r.CO2Used)
            s += QStringLiteral("    CO2: ") + fixed(r.CO2, 2) + QStringLiteral("kg");
        return s;
    }
    // A selection made upwards arrives with first above last.
    const int f = std::min(first, last);
    const int l = std::max(first, last);
    double driving = 0, stop = 0;
    double business = 0, privateKm = 0, commute = 0;
    const ResbokIndexStruct* previous = nullptr;
    for (int row = f; row <= l; ++row) {
        const ResbokIndexStruct& r = build.ResbokIndex[row - 1];
        // A row whose indexes do not fit the records is passed over and does not become previous,
        // so the next stop is measured from the last usable row.
        if (!valid(r))
            continue;
        const ResbokStruct& s = records[r.start_index];
        const ResbokStruct& e = records[r.slut_index];
        // Two rows, 08:00-09:00 and 09:30-10:00, give 1.5 hours of driving and 0.5 hours of stop.
        driving += e.o_slut_date_time - s.o_start_date_time;
        if (previous)
            stop += s.o_start_date_time - records[previous->slut_index].o_slut_date_time;
        previous = &r;
        // The first record's type decides for the whole row. Another type adds no distance, though
        // its time has been counted above.
        switch (s.travel_type) {
        case t_buisness: business += r.distance; break;
        case t_private: privateKm += r.distance; break;
        case t_tax: commute += r.distance; break;
        default: break;
        }
    }
    // Day fractions to whole seconds; a negative span (clock set back) counts as none.
    auto seconds = [](double days) {
        // 0.0625 days become 5400 seconds. The limit at 0 must come before the cast, since a
        // negative double has no defined value as an unsigned number.
        return static_cast<std::uint32_t>(std::max(0.0, std::round(days * 86400.0)));
    };
    QString s = QStringLiteral("Markering: ") + QString::number(f) + QStringLiteral(" - ") + QString::number(l);
    if (business != 0)
        s += QStringLiteral(" Tjänst: ") + fixed(business / 1000.0, 2) + QStringLiteral("km");
    if (privateKm != 0)
        s += QStringLiteral(" Privat: ") + fixed(privateKm / 1000.0, 2) + QStringLiteral("km");
    if (commute != 0)
        s += QStringLiteral(" Arbetsresa: ") + fixed(commute / 1000.0, 2) + QStringLiteral("km");
    // A time that rounds to 0 seconds is left out of the text, as is the stop time below.
    if (const std::uint32_t d = seconds(driving))
        s += QStringLiteral(" Körtid: ") + TimeToString(d);
    if (const std::uint32_t st = seconds(stop))
        s += QStringLiteral(" Stopptid: ") + TimeToString(st);
    return s;
}

} // namespace resbok
