/*
 * Turns the spec structs into journal header and trip bytes by writing each field at a fixed
 * offset of a zero-filled array, so gaps and unused text space stay zero. The date helpers produce
 * the day numbers that the trip fields hold. zipOf() packs named byte arrays into an archive in
 * memory, and unzip() reads an archive file back into a map.
 */
#include "support/journal_fixture/journal_bytes.h"

#include "support/journal_fixture/byte_put.h"

#include <QDate>
#include <QFile>

#include <zip.h>

#include <cstring>
#include <list>

namespace fixture {

QByteArray headerBytes(const HeaderSpec& h)
{
    QByteArray b(380, '\0');
    // At most 17 bytes are copied, so a long magic cannot run into the version byte at offset 17.
    std::memcpy(b.data(), h.magic.constData(), std::min<qsizetype>(h.magic.size(), 17));
    put<std::uint8_t>(b, 17, std::uint8_t(h.version));
    put(b, 18, h.structSize);
    put(b, 20, h.numRecords);
    put(b, 24, h.id);
    put(b, 32, h.model);
    putText(b, 36, h.name, 128);
    put(b, 292, h.headerSize);
    putText(b, 302, h.regplate, 10);
    put(b, 328, h.flags);
    putText(b, 332, h.password, 16);
    put(b, 364, h.category);
    put(b, 368, h.lastReadout);
    put(b, 376, h.inOdo);
    // Version 0 ends shortly after the header size at 292, so the fields written from 302 on are
    // cut away.
    if (h.version == 0)
        b.truncate(296);
    return b;
}

QByteArray tripBytes(const TripSpec& t, int size)
{
    QByteArray b(3176, '\0');
    put(b, 0, t.startLat);
    put(b, 4, t.startLon);
    put(b, 8, t.startTime);
    put(b, 16, t.endLat);
    put(b, 20, t.endLon);
    put(b, 24, t.endTime);
    put(b, 32, t.distance);
    putText(b, 40, t.startName, 256);
    putText(b, 552, t.endName, 256);
    putText(b, 1064, t.purpose, 1024);
    put(b, 3112, t.scalefactor);
    put(b, 3128, t.distance * t.scalefactor);
    put(b, 3132, t.flags);
    put(b, 3136, t.travelType);
    put(b, 3172, t.co2);
    // A larger size is filled up with non-zero bytes: 3180 appends four of them, 3176 none.
    if (size < 3176)
        b.truncate(size);
    else
        b.append(QByteArray(size - 3176, '\x5a'));
    return b;
}

double days(int y, int m, int d, int h, int min, int s)
{
    // Whole days plus the time as a fraction: days(1900, 1, 1, 12) is 2 + 43200 / 86400 = 2.5.
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 3600 + min * 60 + s) / 86400.0;
}

TripSpec tripAt(double start, double minutes, float distance)
{
    TripSpec t;
    t.startTime = start;
    // A day has 1440 minutes, so a trip of 36 minutes ends 0.025 after its start.
    t.endTime = start + minutes / 1440.0;
    t.distance = distance;
    return t;
}

QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& entries)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    // zip_close() gives up the archive's reference to the source; this extra one keeps the buffer
    // alive to be read afterwards.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    // libzip does not copy the entry data and reads it only in zip_close(), so the arrays must
    // live until then.
    std::list<QByteArray> keep;
    for (const auto& [name, data] : entries) {
        keep.push_back(data);
        zip_source_t* s = zip_source_buffer(za, keep.back().constData(), keep.back().size(), 0);
        zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(za);
    zip_stat_t st;
    zip_source_stat(src, &st);
    QByteArray out(qsizetype(st.size), '\0');
    zip_source_open(src);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&err);
    return out;
}

std::map<QString, QByteArray> unzip(const QString& path)
{
    std::map<QString, QByteArray> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, i, 0);
        // One entry that cannot be read in full empties the whole map, so a caller never gets part
        // of an archive.
        if (!f || zip_fread(f, data.data(), st.size) != zip_int64_t(st.size)) {
            out.clear();
            if (f)
                zip_fclose(f);
            break;
        }
        zip_fclose(f);
        out[QString::fromUtf8(st.name)] = data;
    }
    zip_discard(za);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened and an empty file give the same result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fixture
