// The places register's file. The first byte picks the way in: 0 the entry content parsed from
// memory, 1 the bytes as the file itself (plain or an archive as it stands), 2 the bytes as the
// "Places.bin" entry of an archive; its next bits choose the reading options.
#include "fuzz_support.h"

#include "journal/places/places_file.h"

using namespace resbok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t first = in.take<std::uint8_t>();
    PlacesReadOptions options;
    options.spare = first & 0x10;
    options.includeErased = first & 0x20;
    std::uint32_t converted = 0;
    options.onConverted = [&converted](PlacesStruct&) { ++converted; };

    PlacesArray places;
    PlacesReadResult result;
    switch (first % 3) {
    case 0:
        result = ParsePlacesEntry(in.rest(), places, options);
        break;
    case 1:
        result = ReadPlacesFile(fuzz::scratchFile(in.rest(), kPlacesFileName), places, options);
        break;
    default:
        result = ReadPlacesFile(fuzz::scratchFile(fuzz::zipped({{kPlacesFileName, in.rest()}}), kPlacesFileName),
                                places, options);
        break;
    }
    if (result.ok()) {
        // What was kept must encode again and read back to the same number of records.
        PlacesArray again;
        PlacesReadOptions all;
        all.includeErased = true;
        if (!ParsePlacesEntry(EncodePlacesEntry(places), again, all).ok() || again.size() != places.size())
            std::abort();
    }
    return 0;
}
