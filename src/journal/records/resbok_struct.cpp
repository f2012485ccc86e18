/*
 * Converts trips and journal headers between their in-memory structs and the little-endian bytes
 * of the journal format. Each codec walks one cursor through the buffer, so the order of the calls
 * is the layout: adding, dropping or swapping a call shifts every later field. Decoder and encoder
 * of a pair must therefore change together, along with the offsets asserted beside the structs.
 * Nothing is validated here, and no state is kept between calls.
 */
#include "journal/records/resbok_struct.h"

#include "platform/little_endian.h"

#include <cstring>

namespace resbok {

ResbokStruct decodeResbokStruct(const unsigned char* in)
{
    le::Reader r(in);
    ResbokStruct s;
    s.o_start_lat = r.f32();
    s.o_start_lon = r.f32();
    s.o_start_date_time = r.f64();
    s.o_slut_lat = r.f32();
    s.o_slut_lon = r.f32();
    s.o_slut_date_time = r.f64();
    s.o_distance = r.f32();
    // The enum's underlying type is 32-bit unsigned, so a stored number without a named enumerator
    // survives the cast and is written back unchanged.
    s.o_travel_type = static_cast<t_type>(r.get<std::uint32_t>());
    // The texts are fixed arrays of 16-bit units, stored whole: from offset 40 they take 512 + 512
    // + 2048 bytes, which puts scalefactor at 3112.
    r.u16s(s.start_name.data(), s.start_name.size());
    r.u16s(s.slut_name.data(), s.slut_name.size());
    r.u16s(s.purpose.data(), s.purpose.size());
    s.scalefactor = r.f32();
    s.trip_in = r.f32();
    s.trip_out = r.f32();
    s.avg_speed = r.f32();
    s.distance = r.f32();
    s.flags.Data = r.get<std::uint32_t>();
    s.travel_type = static_cast<t_type>(r.get<std::uint32_t>());
    s.travel_type_source = static_cast<t_source>(r.get<std::uint32_t>());
    s.start_travel_type = static_cast<t_type>(r.get<std::uint32_t>());
    s.slut_travel_type = static_cast<t_type>(r.get<std::uint32_t>());
    s.fuel_amount = r.f32();
    s.fuel_cost = r.f32();
    s.fuel_usage = r.f32();
    s.fuel = static_cast<fuel_type>(r.get<std::uint32_t>());
    s.fuel_consumption = r.f32();
    s.co2 = r.f32();
    return s;
}

// The caller provides all 3176 bytes of room; no size is passed in to check against.
void encodeResbokStruct(const ResbokStruct& s, unsigned char* out)
{
    le::Writer w(out);
    w.f32(s.o_start_lat);
    w.f32(s.o_start_lon);
    w.f64(s.o_start_date_time);
    w.f32(s.o_slut_lat);
    w.f32(s.o_slut_lon);
    w.f64(s.o_slut_date_time);
    w.f32(s.o_distance);
    w.put<std::uint32_t>(s.o_travel_type);
    w.u16s(s.start_name.data(), s.start_name.size());
    w.u16s(s.slut_name.data(), s.slut_name.size());
    w.u16s(s.purpose.data(), s.purpose.size());
    w.f32(s.scalefactor);
    w.f32(s.trip_in);
    w.f32(s.trip_out);
    w.f32(s.avg_speed);
    w.f32(s.distance);
    // The whole word is stored, so bits without a name in rflag survive a load and save.
    w.put<std::uint32_t>(s.flags.Data);
    w.put<std::uint32_t>(s.travel_type);
    w.put<std::uint32_t>(s.travel_type_source);
    w.put<std::uint32_t>(s.start_travel_type);
    w.put<std::uint32_t>(s.slut_travel_type);
    w.f32(s.fuel_amount);
    w.f32(s.fuel_cost);
    w.f32(s.fuel_usage);
    w.put<std::uint32_t>(s.fuel);
    w.f32(s.fuel_consumption);
    w.f32(s.co2);
}

ResbokHeaderStructVer1 decodeResbokHeader(const unsigned char* in, std::size_t length)
{
    unsigned char buf[kResbokHeaderSize] = {};
    // A length of 296 leaves bytes 296 to 379 zero, so vehicle and everything after it read as
    // zero; a length above 380 is cut to the buffer.
    std::memcpy(buf, in, std::min(length, kResbokHeaderSize));
    le::Reader r(buf);
    ResbokHeaderStructVer1 h;
    r.bytes(h.Header.data(), h.Header.size());
    h.Version = r.get<std::uint8_t>();
    h.StructSize = r.get<std::uint16_t>();
    h.NumRecords = r.get<std::uint32_t>();
    h.ID_number = r.get<std::uint64_t>();
    h.Model = static_cast<model_type>(r.get<std::uint32_t>());
    r.u16s(h.name.data(), h.name.size());
    h.header_size = r.get<std::uint16_t>();
    // Filler is carried along rather than skipped: these two bytes bring vehicle to offset 296,
    // and encoding returns them as read.
    r.bytes(h.dummy0.data(), 2);
    h.vehicle = static_cast<vehicle_type>(r.get<std::uint32_t>());
    r.bytes(h.nationality.data(), 2);
    r.u16s(h.regplate.data(), h.regplate.size());
    r.bytes(h.dummy1.data(), 2);
    h.fuel = static_cast<fuel_type>(r.get<std::uint32_t>());
    h.flags.Data = r.get<std::uint32_t>();
    r.u16s(h.Password.data(), h.Password.size());
    h.Category = r.get<std::uint8_t>();
    r.bytes(h.dummy3.data(), 3);
    h.LastReadout = r.f64();
    h.in_odo = r.f32();
    return h;
}

void encodeResbokHeader(const ResbokHeaderStructVer1& h, unsigned char* out)
{
    le::Writer w(out);
    w.bytes(h.Header.data(), h.Header.size());
    w.put<std::uint8_t>(h.Version);
    w.put<std::uint16_t>(h.StructSize);
    w.put<std::uint32_t>(h.NumRecords);
    w.put<std::uint64_t>(h.ID_number);
    w.put<std::uint32_t>(h.Model);
    w.u16s(h.name.data(), h.name.size());
    w.put<std::uint16_t>(h.header_size);
    w.bytes(h.dummy0.data(), 2);
    w.put<std::uint32_t>(h.vehicle);
    w.bytes(h.nationality.data(), 2);
    w.u16s(h.regplate.data(), h.regplate.size());
    w.bytes(h.dummy1.data(), 2);
    w.put<std::uint32_t>(h.fuel);
    w.put<std::uint32_t>(h.flags.Data);
    w.u16s(h.Password.data(), h.Password.size());
    w.put<std::uint8_t>(h.Category);
    w.bytes(h.dummy3.data(), 3);
    w.f64(h.LastReadout);
    // Ends at 376 + 4 = 380; copying the struct itself would add its four bytes of tail padding.
    w.f32(h.in_odo);
}

QByteArray encodeResbokHeader(const ResbokHeaderStructVer1& h)
{
    // Sized up front because the pointer overload writes in place and cannot grow the array.
    QByteArray out(kResbokHeaderSize, '\0');
    encodeResbokHeader(h, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

ResbokStruct newResbokRecord()
{
    ResbokStruct r;  // value-initialised: every field zero
    // The member initialiser gives 0 here, so a new trip needs its neutral factor set explicitly.
    r.scalefactor = 1.0f;
    return r;
}

} // namespace resbok
