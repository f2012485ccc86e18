/*
 * Turns CSV rows into places in three stages: a room check under a short hold, address look-ups
 * with no hold, and an append of the accepted rows under a second hold. Rows travel between the
 * stages as indexes into one vector, which keeps them in row order. A row that fails is noted in
 * the outcome with its reason while the others go on, whereas a refused hold or a full register
 * ends the import.
 */
#include "journal/places/csv_place_import.h"

#include "journal/places/places_register.h"
#include "journal/records/geo.h"
#include "journal/records/text_field.h"

namespace resbok {

CsvImportOutcome ImportCsvPlaces(PlacesRegister& reg, const CsvImportJob& job, GeocodePacer& pacer,
                                 const CsvImportHooks& hooks)
{
    CsvImportOutcome out;
    {
        PlacesHold hold(reg, false);
        if (!hold) {
            out.holdGivenUp = true;
            return out;
        }
        // Every row becomes a place: refused whole, before any address is looked up, when the
        // register cannot take them all.
        if (!reg.Places().roomFor(job.rows.size())) {
            out.full = true;
            return out;
        }
    }

    // All rows are built before the first look-up, so that the total number of look-ups is known
    // when progress is first reported.
    std::vector<CsvPlace> places;
    places.reserve(job.rows.size());
    int lookUps = 0;
    for (const QStringList& row : job.rows) {
        places.push_back(BuildCsvPlace(row, job.fieldTypes, job.defaults, job.now));
        lookUps += places.back().positionKnown ? 0 : 1;
    }
    const auto stopped = [&] { return hooks.stopped && hooks.stopped(); };

    // The look-ups take a second each: no hold meanwhile, so the places process goes on.
    std::vector<std::size_t> accepted;
    int lookUp = 0;
    const int rows = static_cast<int>(places.size());
    for (int i = 0; i < rows; ++i) {
        CsvPlace& csv = places[static_cast<std::size_t>(i)];
        const int rowNumber = i + 1;
        // A place without a usable position is left out, never put at 0,0 for every computer.
        const auto leaveOut = [&](CsvLeftOut::Reason reason) {
            out.leftOut.push_back({rowNumber, WcharToStr(csv.place.place_name), reason});
        };
        bool byAddress = false;
        if (!csv.positionKnown) {
            ++lookUp;
            // out.stopped stays set once true, so the hook is not asked again and later rows
            // needing an address are left out at once. Rows with their own position skip this
            // block and are still accepted.
            if (!out.stopped && !stopped()) {
                pacer.BeforeRequest();
                out.stopped = stopped();   // the pace's wait may have lasted a second
            } else {
                out.stopped = true;
            }
            if (out.stopped) {
                leaveOut(CsvLeftOut::Stopped);
                continue;
            }
            const QString address = csv.lookUpText();
            if (hooks.lookingUp)
                hooks.lookingUp({rowNumber, rows, lookUp, lookUps, address});
            // Without a look-up hook the default answer has `answered` false, so the row is left
            // out as NoAnswer, not as NotFound.
            const CsvAddressAnswer found = hooks.lookUp ? hooks.lookUp(address, csv.lat, csv.lon) : CsvAddressAnswer {};
            // The pacer is told before the answer is judged, so a failed request counts towards
            // the pace too.
            pacer.AfterRequest();
            if (found.results.empty()) {
                leaveOut(found.answered ? CsvLeftOut::NotFound : CsvLeftOut::NoAnswer);
                continue;
            }
            // The first result is taken; further ones are ignored.
            csv.place.lat = found.results.front().lat;
            csv.place.lon = found.results.front().lon;
            byAddress = true;
        }
        // Positions from the CSV and from the look-up both pass through this test.
        if (!GoodLatLon(csv.place.lat, csv.place.lon)) {
            leaveOut(CsvLeftOut::BadPosition);
            continue;
        }
        // Noted only after the position test, so a row cannot be in both `found` and `leftOut`.
        // The reason is a filler.
        if (byAddress)
            out.found.push_back({rowNumber, WcharToStr(csv.place.place_name), CsvLeftOut::NotFound});
        accepted.push_back(static_cast<std::size_t>(i));
    }

    // Room was checked for every row at the start, but the first hold has ended since; the new
    // check counts just the accepted rows.
    PlacesHold hold(reg, false);
    if (!hold) {
        out.holdGivenUp = true;
        return out;
    }
    // Another computer's places may have come in meanwhile.
    if (!reg.Places().roomFor(accepted.size())) {
        out.full = true;
        return out;
    }
    for (std::size_t i : accepted) {
        // Stops at the first place the register refuses. Those already appended stay, and `added`
        // tells how many.
        if (!reg.AppendPlace(places[i].place, true))
            break;
        ++out.added;
    }
    return out;
}

QString CsvStoppedText(const CsvImportOutcome& outcome)
{
    constexpr std::size_t kShown = 30;
    QStringList lines;
    lines << QStringLiteral("Importen avbröts. Antal platser som lades in i platsregistret: %1.").arg(outcome.added);
    if (!outcome.found.empty()) {
        lines << QStringLiteral("Bland dem platsrader vars adress hann slås upp:");
        for (std::size_t i = 0; i < outcome.found.size() && i < kShown; ++i)
            lines << QStringLiteral("Rad %1 (%2)").arg(outcome.found[i].row).arg(outcome.found[i].name);
        // With 31 rows found, 30 are named and the dots stand for the last.
        if (outcome.found.size() > kShown)
            lines << QStringLiteral("...");
    }
    if (!outcome.leftOut.empty())
        lines << QString() << CsvLeftOutText(outcome.leftOut);
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace resbok
