/*
 * Converts the three pay tables between raw little-endian bytes and vectors of structs. Each
 * record type has a decode and an encode function that walk its fields through a cursor, and two
 * templates repeat such a function over a whole buffer at a fixed stride. The table functions at
 * the end only bind a type, its record size and its codec. The order of the reads and writes is
 * the file layout, so both halves of a pair and the size constant have to change together.
 */
#include "journal/pay/pay_struct.h"

#include "platform/little_endian.h"

namespace resbok {

paystruct decodePayStation(const unsigned char* in)
{
    le::Reader r(in);
    paystruct s;
    s.lat1 = r.f32();
    s.lon1 = r.f32();
    s.lat2 = r.f32();
    s.lon2 = r.f32();
    // 128 UTF-16 units take 256 bytes from offset 16, which puts pay_schedule at 272.
    r.u16s(s.name.data(), s.name.size());
    s.pay_schedule = r.get<std::uint8_t>();
    // The filler is kept rather than skipped, so a decoded record encodes back to the same bytes;
    // 273 + 3 closes the record at 276.
    r.bytes(s.dummy.data(), s.dummy.size());
    return s;
}

void encodePayStation(const paystruct& s, unsigned char* out)
{
    le::Writer w(out);
    w.f32(s.lat1);
    w.f32(s.lon1);
    w.f32(s.lat2);
    w.f32(s.lon2);
    w.u16s(s.name.data(), s.name.size());
    w.put<std::uint8_t>(s.pay_schedule);
    w.bytes(s.dummy.data(), s.dummy.size());
}

payschedulestruct decodePaySchedule(const unsigned char* in)
{
    le::Reader r(in);
    payschedulestruct s;
    r.u16s(s.name.data(), s.name.size());
    s.flags.Data = r.get<std::uint32_t>();
    // 64 entries of 2 bytes from offset 260 end the record at 388. The sign is kept, so an entry
    // can be negative.
    for (auto& i : s.paydef)
        i = r.get<std::int16_t>();
    return s;
}

void encodePaySchedule(const payschedulestruct& s, unsigned char* out)
{
    le::Writer w(out);
    w.u16s(s.name.data(), s.name.size());
    w.put<std::uint32_t>(s.flags.Data);
    for (auto i : s.paydef)
        w.put<std::int16_t>(i);
}

paydefstruct decodePayDef(const unsigned char* in)
{
    le::Reader r(in);
    paydefstruct d;
    r.u16s(d.name.data(), d.name.size());
    d.currency = r.get<std::uint8_t>();
    d.day_code = r.get<std::uint8_t>();
    // Six filler bytes after the two single-byte codes at 256 and 257 bring the cursor to 264,
    // where the first double starts.
    r.bytes(d.dummy.data(), d.dummy.size());
    d.fromdate = r.f64();
    d.todate = r.f64();
    d.startdate = r.f64();
    d.enddate = r.f64();
    d.starttid = r.f64();
    d.endtid = r.f64();
    for (auto& p : d.price)
        p = r.f32();
    return d;
}

void encodePayDef(const paydefstruct& d, unsigned char* out)
{
    le::Writer w(out);
    w.u16s(d.name.data(), d.name.size());
    w.put<std::uint8_t>(d.currency);
    w.put<std::uint8_t>(d.day_code);
    w.bytes(d.dummy.data(), d.dummy.size());
    w.f64(d.fromdate);
    w.f64(d.todate);
    w.f64(d.startdate);
    w.f64(d.enddate);
    w.f64(d.starttid);
    w.f64(d.endtid);
    for (auto p : d.price)
        w.f32(p);
}

namespace {

template <typename T, std::size_t Size, T (*Decode)(const unsigned char*)>
std::optional<std::vector<T>> decodeTable(QByteArrayView bytes)
{
    const auto total = static_cast<quint64>(bytes.size());
    const quint64 count = total / Size;
    // A count of 0 covers empty input and input shorter than one record. The product check catches
    // a torn tail: 557 bytes of 276-byte records give count 2, and 552 is not 557.
    if (count == 0 || count * Size != total)
        return std::nullopt;
    std::vector<T> out;
    out.reserve(static_cast<std::size_t>(count));
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (quint64 i = 0; i < count; ++i)
        out.push_back(Decode(p + i * Size));
    return out;
}

template <typename T, std::size_t Size, void (*Encode)(const T&, unsigned char*)>
QByteArray encodeTable(const std::vector<T>& v)
{
    // The buffer has its final size before the first record is written, as the encoders write
    // through a bare pointer and cannot grow it. An empty vector gives an empty array, which
    // decodeTable would refuse.
    QByteArray out(static_cast<qsizetype>(v.size() * Size), '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    for (std::size_t i = 0; i < v.size(); ++i)
        Encode(v[i], p + i * Size);
    return out;
}

} // namespace

std::optional<std::vector<paystruct>> decodePayStations(QByteArrayView bytes)
{
    return decodeTable<paystruct, kPayStationSize, decodePayStation>(bytes);
}

std::optional<std::vector<payschedulestruct>> decodePaySchedules(QByteArrayView bytes)
{
    return decodeTable<payschedulestruct, kPayScheduleSize, decodePaySchedule>(bytes);
}

std::optional<std::vector<paydefstruct>> decodePayDefs(QByteArrayView bytes)
{
    return decodeTable<paydefstruct, kPayDefSize, decodePayDef>(bytes);
}

QByteArray encodePayStations(const std::vector<paystruct>& v)
{
    return encodeTable<paystruct, kPayStationSize, encodePayStation>(v);
}

QByteArray encodePaySchedules(const std::vector<payschedulestruct>& v)
{
    return encodeTable<payschedulestruct, kPayScheduleSize, encodePaySchedule>(v);
}

QByteArray encodePayDefs(const std::vector<paydefstruct>& v)
{
    return encodeTable<paydefstruct, kPayDefSize, encodePayDef>(v);
}

} // namespace resbok
