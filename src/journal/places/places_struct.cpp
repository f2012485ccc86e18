/*
 * Converts place records between little-endian bytes and PlacesStruct. Reader and Writer go
 * through the buffer front to back, so the order of the calls is the layout: a field moved or left
 * out shifts those after it, and decodePlacesStruct and encodePlacesStruct must change together.
 * Records of other sizes enter through decodePlacesStructOfSize, which picks the decoder; the
 * older layout is read but not written.
 */
#include "journal/places/places_struct.h"

#include "platform/little_endian.h"

#include <algorithm>
#include <cstring>

namespace resbok {

namespace {

// Shared by both decoders, as the six texts have the same order and lengths in both layouts. Each
// array is read in full, 3104 bytes together, with no terminator added.
void readTexts(le::Reader& r, PlacesStruct& p)
{
    r.u16s(p.place_name.data(), p.place_name.size());
    r.u16s(p.description.data(), p.description.size());
    r.u16s(p.address.data(), p.address.size());
    r.u16s(p.zip.data(), p.zip.size());
    r.u16s(p.city.data(), p.city.size());
    r.u16s(p.country.data(), p.country.size());
}

} // namespace

PlacesStruct decodePlacesStruct(const unsigned char* in)
{
    le::Reader r(in);
    PlacesStruct p;
    p.lat = r.f32();
    p.lon = r.f32();
    p.radius = r.get<std::int32_t>();
    r.bytes(p.Dummy0.data(), p.Dummy0.size());
    p.first_visit = r.f64();
    p.place_creation = r.f64();
    p.travel_type = static_cast<t_type>(r.get<std::uint32_t>());
    readTexts(r, p);
    r.bytes(p.Dummy1.data(), p.Dummy1.size());
    p.Version = r.get<std::uint64_t>();
    // Any nonzero byte counts as erased; the encoder writes it back as 1.
    p.ErasedRecord = r.get<std::uint8_t>() != 0;
    r.bytes(p.Dummy2.data(), p.Dummy2.size());
    p.Modified = r.f64();
    p.ValidFor = r.get<std::uint8_t>();
    p.Category = r.get<std::uint8_t>();
    r.bytes(p.Dummy3.data(), p.Dummy3.size());
    p.ID_Number = r.get<std::uint64_t>();
    p.ValidFrom = r.f64();
    p.ValidTo = r.f64();
    r.u16s(p.purpose.data(), p.purpose.size());
    return p;
}

void encodePlacesStruct(const PlacesStruct& p, unsigned char* out)
{
    le::Writer w(out);
    w.f32(p.lat);
    w.f32(p.lon);
    w.put<std::int32_t>(p.radius);
    w.bytes(p.Dummy0.data(), p.Dummy0.size());
    w.f64(p.first_visit);
    w.f64(p.place_creation);
    w.put<std::uint32_t>(p.travel_type);
    w.u16s(p.place_name.data(), p.place_name.size());
    w.u16s(p.description.data(), p.description.size());
    w.u16s(p.address.data(), p.address.size());
    w.u16s(p.zip.data(), p.zip.size());
    w.u16s(p.city.data(), p.city.size());
    w.u16s(p.country.data(), p.country.size());
    w.bytes(p.Dummy1.data(), p.Dummy1.size());
    w.put<std::uint64_t>(p.Version);
    w.put<std::uint8_t>(p.ErasedRecord ? 1 : 0);
    w.bytes(p.Dummy2.data(), p.Dummy2.size());
    w.f64(p.Modified);
    w.put<std::uint8_t>(p.ValidFor);
    w.put<std::uint8_t>(p.Category);
    w.bytes(p.Dummy3.data(), p.Dummy3.size());
    w.put<std::uint64_t>(p.ID_Number);
    w.f64(p.ValidFrom);
    w.f64(p.ValidTo);
    w.u16s(p.purpose.data(), p.purpose.size());
}

QByteArray encodePlacesStruct(const PlacesStruct& p)
{
    // Sized before encoding, as the raw encoder writes through a pointer and cannot grow the
    // array.
    QByteArray out(static_cast<qsizetype>(kPlacesStructSize), '\0');
    encodePlacesStruct(p, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

PlacesStruct decodeOldPlacesStruct(const unsigned char* in)
{
    // The older layout is the current one packed, without reserved fields and purpose.
    le::Reader r(in);
    PlacesStruct p;
    p.lat = r.f32();
    p.lon = r.f32();
    p.radius = r.get<std::int32_t>();
    p.first_visit = r.f64();
    p.place_creation = r.f64();
    p.travel_type = static_cast<t_type>(r.get<std::uint32_t>());
    readTexts(r, p);
    // At byte 3136 here but 3144 in the current layout, which has Dummy0 and Dummy1 before it.
    p.Version = r.get<std::uint64_t>();
    p.ErasedRecord = r.get<std::uint8_t>() != 0;
    p.Modified = r.f64();
    p.ValidFor = r.get<std::uint8_t>();
    p.Category = r.get<std::uint8_t>();
    p.ID_Number = r.get<std::uint64_t>();
    p.ValidFrom = r.f64();
    p.ValidTo = r.f64();
    return p;
}

PlacesStruct decodePlacesStructOfSize(const unsigned char* in, std::size_t size)
{
    if (size == kPlacesStructSize)
        return decodePlacesStruct(in);
    // Must come before the padding below: read with the current offsets, an old record would lose
    // half of first_visit to Dummy0.
    if (size == kPlacesStructOldSize)
        return decodeOldPlacesStruct(in);
    // Bytes not copied stay zero and decode as empty: a 4000-byte record keeps (4000 - 3200) / 2 =
    // 400 units of purpose.
    unsigned char buf[kPlacesStructSize] = {};
    std::memcpy(buf, in, std::min(size, kPlacesStructSize));
    return decodePlacesStruct(buf);
}

} // namespace resbok
