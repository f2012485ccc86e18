// The position database: the list file, the downloads, the first family's conversion into its
// flash layout, and installing an image into the unit.

#include "device/protocol/zentravox_kavlon.h"

#include "journal/records/number_text.h"
#include "platform/win1252.h"
#include "platform/zip_archive.h"

#include <QDate>

#include <algorithm>
#include <cstring>

namespace resbok::device {

namespace {

// Removes blanks and control characters at both ends; drops empty lines and ";" comments.
QStringList cleanLines(const QByteArray& bytes)
{
    // Splitting the raw bytes before decoding works because Windows-1252 uses one byte per
    // character. The carriage return of a CRLF line end counts as a control character here and
    // goes with the blanks.
    QStringList out;
    for (const QByteArray& raw : bytes.split('\n')) {
        QString line = platform::win1252::decode(raw);
        qsizetype a = 0, z = line.size();
        // Everything up to and including the space character is cut, so a line of nothing but tabs
        // or blanks ends with a equal to z and is dropped below as empty.
        while (a < z && line[a].unicode() <= ' ')
            ++a;
        while (z > a && line[z - 1].unicode() <= ' ')
            --z;
        line = line.mid(a, z - a);
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            out << line;
    }
    return out;
}

// A download from the maker's server as a step of its own: the bar starts again from empty and
// follows the bytes as they come, and the user's cancel (Cancelled) stops it, also while it still
// waits for the server's answer.
ServerReply download(TZentravoxKavlon& ab, const QString& folder, const QString& name, qint64 maxBytes)
{
    // A total of 1 instead of 0 gives the bar a valid range while the real size is still unknown.
    ab.SetProgress(0, 1);
    return ab.Server->GetFile(folder, name, maxBytes, [&ab](qint64 done, qint64 total) {
        // The total can be missing when the server does not announce a length; the bar then stays
        // at empty rather than being given a zero range.
        if (total > 0)
            ab.SetProgress(done, total);
        return !ab.Cancelled;
    });
}

} // namespace

// Fetches the list once and keeps it in kavlontxt for the searches of FindInKavlonTxt. Callers
// that meet a malformed line must clear both kavlontxt and KavlonTxt_Loaded, or the same bad copy
// would be served from here again.
bool TZentravoxKavlon::LoadKavlonTxt()
{
    if (KavlonTxt_Loaded)
        return true;
    ErrorString.clear();
    if (Server == nullptr) {
        ErrorString = tr("kavlon.txt: ingen HTTP-klient tillgänglig.");
        return false;
    }
    const ServerReply reply = download(*this, QString(), QStringLiteral("kavlon.txt"), 1024 * 1024);
    // Only the transfer itself is judged here, not the HTTP status. An error page delivered in
    // place of the list is turned away further down, because it lacks the expected keys.
    if (!reply.transferred) {
        ErrorString = tr("kavlon.txt gick inte att hämta: ") + reply.error;
        return false;
    }
    kavlontxt = cleanLines(reply.body);
    if (kavlontxt.isEmpty()) {
        ErrorString = tr("kavlon.txt är tom.");
        return false;
    }
    // The check searches the member kavlontxt, so the lines must already be stored there; on
    // failure they are cleared again so that no later search runs on foreign text.
    if (!KavlonTxtComplete()) {
        kavlontxt.clear();
        ErrorString = tr("kavlon.txt saknar sina poster, servern lämnade annat innehåll.");
        return false;
    }
    KavlonTxt_Loaded = true;
    return true;
}

// One line with a value for each of the three keys is enough. The index is set back to 0 for every
// key, so their order in the list does not matter.
bool TZentravoxKavlon::KavlonTxtComplete() const
{
    for (const char* key : {"MIN_VER", "CURRENT_VER", "DB"}) {
        int index = 0;
        QString found;
        if (!FindInKavlonTxt(QString::fromLatin1(key), index, found))
            return false;
    }
    return true;
}

bool TZentravoxKavlon::FindInKavlonTxt(const QString& Key, int& Index, QString& Found) const
{
    for (int i = std::max(Index, 0); i < kavlontxt.size(); ++i) {
        const QString line = kavlontxt[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // The blank or tab after the key keeps a search for "DB" from matching a longer key that
        // begins with the same letters. Since the line is trimmed first, a key without a value
        // never matches. The comparison is case sensitive.
        if (line.size() > Key.size() && line.startsWith(Key)
            && (line[Key.size()] == QLatin1Char(' ') || line[Key.size()] == QLatin1Char('\t'))) {
            Found = line.mid(Key.size()).trimmed();
            Index = i + 1;
            return true;
        }
    }
    Found.clear();
    return false;
}

// Reads two hex digits at Pos and moves Pos past them, so consecutive calls walk through a packed
// string: "1F" gives 1 * 16 + 15 = 31. On a missing or foreign character it throws and leaves Pos
// where it was, so callers need a handler for EConvertError.
std::uint8_t TZentravoxKavlon::KavlonTxtByte(int& Pos, const QString& Text)
{
    auto digit = [&](int at) {
        // A position past the end counts as an invalid digit, which makes a text that is cut off
        // fail in the same way as a wrong character.
        if (at < 0 || at >= Text.size())
            return -1;
        const char16_t c = Text[at].unicode();
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    const int hi = digit(Pos), lo = digit(Pos + 1);
    if (hi < 0 || lo < 0)
        throw EConvertError(QString(QLatin1Char('"') + Text.mid(Pos, 2) + QStringLiteral("\" är inget hexadecimalt tal")).toStdString());
    Pos += 2;
    return std::uint8_t(hi * 16 + lo);
}

// Unpacks the MS-DOS stamp: 7 bits of years since 1980, 4 of month, 5 of day, then 5 of hour, 6 of
// minute and 5 of seconds in steps of two. 0x586F63C5 gives 2024-03-15 12:30:10.
QDateTime TZentravoxKavlon::ZipFileDateToDateTime(std::uint32_t D)
{
    const QDate date(int(1980 + (D >> 25)), int(D >> 21 & 0x0F), int(D >> 16 & 0x1F));
    const QTime time(int(D >> 11 & 0x1F), int(D >> 5 & 0x3F), int(2 * (D & 0x1F)));
    // The bit fields can hold values no calendar has, such as month 0 or a seconds field of 30,
    // which would mean 60 seconds. Those throw instead of yielding an invalid QDateTime.
    if (!date.isValid() || !time.isValid())
        throw EConvertError("ogiltig datumstämpel i ZIP-arkivet");
    return QDateTime(date, time);
}

bool TZentravoxKavlon::fitsThisUnit(const QString& value, DatabaseListStruct& entry, QString& tail) const
{
    int pos = 0;
    // Seven bytes are read in the order they stand in the line, and all of them before any
    // comparison, so a malformed head throws even when the line is meant for another unit.
    const std::uint8_t verHi = KavlonTxtByte(pos, value), verLo = KavlonTxtByte(pos, value);
    const std::uint8_t cfgHi = KavlonTxtByte(pos, value), cfgLo = KavlonTxtByte(pos, value);
    const std::uint8_t software = KavlonTxtByte(pos, value);
    const std::uint8_t fwHi = KavlonTxtByte(pos, value), fwLo = KavlonTxtByte(pos, value);
    // The loader version is an upper limit, not an exact match as the other fields are: the high
    // byte decides, and the low byte counts only when the high bytes are equal.
    const bool loaderOk = verHi < kLoaderVerHi || (verHi == kLoaderVerHi && verLo <= kLoaderVerLo);
    if (!loaderOk || cfgHi != Kavlon_Type.config_hi.Data || cfgLo != Kavlon_Type.config_lo.Data
        || software != Kavlon_Type.software_config.Data || fwHi != Kavlon_Type.Ver_Hi || fwLo != Kavlon_Type.Ver_Lo)
        return false;
    // The seven hex bytes take up 14 characters; the file name begins after them.
    const QString rest = value.mid(14).trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    entry.Filename = blank < 0 ? rest : rest.left(blank);
    // Exactly one space parts the file name from the area list. With two, the rest would begin
    // with a space and the area list would be read as empty.
    tail = blank < 0 ? QString() : rest.mid(blank + 1);
    const qsizetype areasEnd = tail.indexOf(QLatin1Char(' '));
    const QString areaText = areasEnd < 0 ? tail : tail.left(areasEnd);
    tail = areasEnd < 0 ? QString() : tail.mid(areasEnd).trimmed();
    // KavlonTxtByte moves p forward by two, which is why the loop has no step of its own. A single
    // digit left over at the end is ignored.
    for (int p = 0; p + 1 < areaText.size();)
        entry.RequiredArea[KavlonTxtByte(p, areaText)] = true;
    return true;
}

bool TZentravoxKavlon::VerifyInstalledMemoryAreas(bool Relaxed)
{
    try {
        return verifyInstalledMemoryAreas(Relaxed);
    } catch (const EConvertError& e) {
        // A list line that is not hex: no answer, and the list is fetched again next time.
        kavlontxt.clear();
        KavlonTxt_Loaded = false;
        ErrorString = tr("kavlon.txt från servern har en felaktig rad: ") + QString::fromUtf8(e.what());
        return false;
    }
}

// Compares the areas in the unit's flash with the areas required by the list lines that fit it;
// one matching line is enough. It may throw EConvertError, which the public method of nearly the
// same name catches.
bool TZentravoxKavlon::verifyInstalledMemoryAreas(bool Relaxed)
{
    if (!IsConnected)
        return false;
    // The area list is a matter of the Kavlon family only, so a Zentravox unit passes without any
    // download.
    if (IsZentravox)
        return true;
    if (!IsKavlon || !LoadKavlonTxt())
        return false;
    bool indexRead = false;
    int index = 0;
    QString value;
    while (FindInKavlonTxt(QStringLiteral("DB"), index, value)) {
        DatabaseListStruct entry;
        QString tail;
        if (!fitsThisUnit(value, entry, tail))
            continue;
        // The unit's flash map is loaded only when a first fitting line turns up, and then reused
        // for the following lines.
        if (!indexRead && !LoadKavlonFlashMap())
            return false;
        indexRead = true;
        std::array<bool, 256> present{};
        bool onlyRequired = true;
        // The loop is bounded by the record count as well as by the size of the map, so a count
        // larger than the map cannot lead past its end.
        for (int k = 0; k < KavlonFlashRecords && k < int(KavlonFlashMap.size()); ++k) {
            const KavlonFlashMapEntry& area = KavlonFlashMap[std::size_t(k)];
            if (!area.Data.InUse)
                continue;
            present[area.Type] = true;
            // Turns false as soon as the unit holds an area that this line does not require.
            onlyRequired = onlyRequired && entry.RequiredArea[area.Type];
        }
        bool allPresent = true;
        for (std::size_t type = 0; type < present.size(); ++type)
            allPresent = allPresent && (!entry.RequiredArea[type] || present[type]);
        // With areas 1 and 4 required and 1, 4 and 9 in the unit, the strict check fails because
        // of 9 while the relaxed one passes. A missing required area fails both.
        if (allPresent && (Relaxed || onlyRequired))
            return true;
    }
    return false;
}

// Counts the positions of a downloaded image per country and shows the sums. For a Kavlon image it
// loads the image's flash map into the shared members, so afterwards KavlonFlashRecord describes
// the image and no longer the unit.
bool TZentravoxKavlon::DatabaseInfo(int StringIndex)
{
    if (StringIndex < 0 || StringIndex >= NumDB || StringIndex >= int(DatabaseList.size())) {
        ErrorString = QStringLiteral("Bad StringIndex");
        return false;
    }
    ErrorString.clear();
    const std::vector<std::uint8_t>& image = DatabaseList[std::size_t(StringIndex)].buffer;
    const auto tooShort = [&](std::uint64_t positions) {
        ErrorString = tr("Databasen är skadad: %1 positioner ryms inte i databasens %2 byte")
                          .arg(positions)
                          .arg(image.size());
        return false;
    };
    // The order must match kLabels, which has one label more: a code that is not found gives the
    // end position, index 9, and is counted under the last label. "se" goes to index 0, "de" to 9.
    static constexpr const char* kCodes[] = {"se", "fi", "no", "dk", "ee", "lv", "lt", "is", "fo"};
    static constexpr const char* kLabels[] = {
        QT_TRANSLATE_NOOP("TZentravoxKavlon", "Svenska "),   QT_TRANSLATE_NOOP("TZentravoxKavlon", "Finska "),
        QT_TRANSLATE_NOOP("TZentravoxKavlon", "Norska "),    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Danska "),
        QT_TRANSLATE_NOOP("TZentravoxKavlon", "Estniska "),  QT_TRANSLATE_NOOP("TZentravoxKavlon", "Lettiska "),
        QT_TRANSLATE_NOOP("TZentravoxKavlon", "Litauiska "), QT_TRANSLATE_NOOP("TZentravoxKavlon", "Isländska "),
        QT_TRANSLATE_NOOP("TZentravoxKavlon", "Färöiska "),  QT_TRANSLATE_NOOP("TZentravoxKavlon", "Övriga ")};
    std::array<int, 10> counts{};
    const auto count = [&](float lat, float lon) {
        const QString code = GetCountry(lat, lon);
        const auto* at = std::find_if(std::begin(kCodes), std::end(kCodes),
                                      [&](const char* c) { return code == QLatin1String(c); });
        ++counts[std::size_t(at - std::begin(kCodes))];
    };
    if (IsKavlon) {
        if (!LoadKavlonFlashMap(true, image))
            return false;
        // Start and Records come from the image itself, so they are checked against the area and
        // the image before a position is decoded. The 64-bit arithmetic keeps a huge record count
        // from wrapping to a small product.
        const MapDataStruct& cam = KavlonFlashRecord.Cam;
        // Only the records the camera area really holds inside the image.
        if (cam.InUse && (std::uint64_t(cam.Records) * KameraPos::Size > cam.bytes()
                          || std::uint64_t(cam.Start) + std::uint64_t(cam.Records) * KameraPos::Size > image.size()))
            return tooShort(cam.Records);
        for (std::uint32_t i = 0; cam.InUse && i < cam.Records; ++i) {
            const KameraPos k = KameraPos::decode(image.data() + cam.Start + std::size_t(i) * KameraPos::Size);
            // One impossible coordinate rejects the whole image; no sums are shown, since they are
            // printed only after the last position has been read.
            if (!GoodLatLon(k.lat, k.lon)) {
                ErrorString = tr("Ogiltiga fartkamera koordinater funna");
                return false;
            }
            count(k.lat, k.lon);
        }
    } else if (IsZentravox) {
        // The count in the first two bytes may be read only once the image is known to hold a full
        // header.
        if (image.size() < CFG::Size) {
            ErrorString = tr("Databasen är skadad: dess %1 byte är kortare än databasens huvud").arg(image.size());
            return false;
        }
        // The position count is stored low byte first: 0x34 followed by 0x12 gives 0x1234, or
        // 4660.
        const std::size_t positions = std::size_t(image[0] | image[1] << 8);
        if (CFG::Size + positions * MemPos::Size > image.size())
            return tooShort(positions);
        for (std::size_t i = 0; i < positions; ++i) {
            const MemPos m = MemPos::decode(image.data() + CFG::Size + i * MemPos::Size);
            const float lat = Pic32ToFloat(m.lat), lon = Pic32ToFloat(m.lon);
            if (!GoodLatLon(lat, lon)) {
                ErrorString = QStringLiteral("Bad coorinate on index ") + QString::number(i) + QLatin1Char('/')
                    + QString::number(positions) + QStringLiteral(" lat: ") + fixedText(lat, 5)
                    + QStringLiteral(" lon: ") + fixedText(lon, 5);
                ShowMemo(ErrorString);
                return false;
            }
            count(lat, lon);
        }
    } else {
        ErrorString = tr("Okänd enhetstyp");
        return false;
    }
    ShowMemo(tr("Fartkameror"));
    // Countries without a position are left out of the listing.
    for (std::size_t c = 0; c < counts.size(); ++c)
        if (counts[c] > 0)
            ShowMemo(tr(kLabels[c]) + QString::number(counts[c]));
    return true;
}

bool TZentravoxKavlon::DownloadDatabaseList(bool Download)
{
    try {
        return downloadDatabaseList(Download);
    } catch (const EConvertError& e) {
        // A list line or an archive that does not convert fails the operation like any other
        // bad download: nothing of it stays, and the list file is fetched again next time, so
        // a mended server is seen without a restart.
        NumDB = 0;
        DatabaseList.clear();
        DatabaseListUsed = false;
        if (IsKavlon) {
            kavlontxt.clear();
            KavlonTxt_Loaded = false;
            ErrorString = tr("kavlon.txt från servern har en felaktig rad: ") + QString::fromUtf8(e.what());
        } else {
            ErrorString = tr("Databasarkivet från servern är skadat: ") + QString::fromUtf8(e.what());
        }
        return false;
    }
}

// Builds DatabaseList from scratch. For a Kavlon unit each fitting DB line becomes one entry,
// downloaded at once if asked for; a Zentravox unit gets a single entry that is always downloaded.
// No fitting line is still a success, with NumDB at 0.
bool TZentravoxKavlon::downloadDatabaseList(bool Download)
{
    NumDB = 0;
    DatabaseList.clear();
    DatabaseListUsed = false;
    if (IsKavlon) {
        if (!LoadKavlonTxt())
            return false;
        int index = 0;
        QString value;
        while (FindInKavlonTxt(QStringLiteral("DB"), index, value)) {
            DatabaseListStruct entry;
            QString tail;
            if (!fitsThisUnit(value, entry, tail))
                continue;
            const std::uint8_t fwHi = Kavlon_Type.Ver_Hi, fwLo = Kavlon_Type.Ver_Lo;
            // The tail holds the two-digit hex number of a NAME_DB line. With the tail "02", the
            // line "NAME_DB 02 Norden" gives the description "Norden"; the first line with the
            // number wins.
            if (tail.size() > 1) {
                int p = 0;
                const std::uint8_t number = KavlonTxtByte(p, tail);
                int nameIndex = 0;
                QString name;
                while (FindInKavlonTxt(QStringLiteral("NAME_DB"), nameIndex, name)) {
                    int q = 0;
                    // The length is tested first because a name shorter than two characters would
                    // make KavlonTxtByte throw and fail the whole list.
                    if (name.size() >= 2 && KavlonTxtByte(q, name) == number) {
                        entry.Description = name.mid(2).trimmed();
                        break;
                    }
                }
            }
            if (entry.Description.isEmpty())
                entry.Description = tr("Databas för Kavlon med firmware ") + QString::number(fwHi) + '.'
                    + QString::number(fwLo);
            const qsizetype dot = entry.Filename.lastIndexOf(QLatin1Char('.'));
            // Only the last extension is replaced: "AB.OUT" becomes "AB.zip", and a name without a
            // dot simply gets ".zip" added.
            entry.ZipFilename = (dot < 0 ? entry.Filename : entry.Filename.left(dot)) + QStringLiteral(".zip");
            DatabaseList.push_back(std::move(entry));
            NumDB = int(DatabaseList.size());
            // The entry, the count and this flag must all be in place before the next call, as
            // DownloadDatabase works by index and refuses an index outside NumDB or a list not in
            // use.
            DatabaseListUsed = true;
            if (Download && !DownloadDatabase(NumDB - 1)) {
                // One failed download discards the entries already fetched too, so the caller sees
                // either the complete list or none.
                DatabaseList.clear();
                NumDB = 0;
                DatabaseListUsed = false;
                return false;
            }
        }
        return true;
    }
    if (IsZentravox)
        return downloadZentravoxDatabase();
    return false;
}

// Downloads the common archive and converts its records into an image made for this unit's flash
// size. The entry joins DatabaseList only when it is finished, so a failure on the way leaves the
// list empty. Conversion errors are thrown and handled by DownloadDatabaseList.
bool TZentravoxKavlon::downloadZentravoxDatabase()
{
    if (Server == nullptr)
        return false;
    ErrorString.clear();
    // A unit with less than 32 KiB of flash takes no position; an empty database would only
    // overwrite the positions it has.
    if (flashsize < 32768) {
        ErrorString = tr("Enheten har inte minne för någon databas.");
        return false;
    }
    ShowMemo(tr("Ansluter till Server och laddar hem databas..."));
    const QString archiveName = QStringLiteral("Zentravox.zip");
    const ServerReply reply = download(*this, QStringLiteral("quindle/"), archiveName, kMaxDatabaseArchive);
    if (!reply.transferred || reply.status != 200) {
        ErrorString = reply.transferred ? tr("Databasen gick inte att hämta, HTTP-status ") + QString::number(reply.status)
                                        : reply.error;
        return false;
    }
    auto zip = platform::ZipReader::openMemory(reply.body);
    if (!zip || zip->entries().empty())
        throw EConvertError("databasarkivet är ingen ZIP-fil");
    // The first file in the archive is taken whatever its name is.
    const platform::ZipEntryInfo& first = zip->entries().front();
    QByteArray records;
    // No unit takes more positions than a 16-bit count holds.
    if (zip->read(first, records, quint64(FileRecord::Size) * 65536) != platform::ZipReader::ReadStatus::Ok) {
        ErrorString = tr("Databasen i arkivet är skadad eller för stor.");
        return false;
    }
    const auto stamp = platform::zipEntryDosTime(reply.body, first.name);
    if (!stamp)
        throw EConvertError("databasarkivets innehållsförteckning kan inte läsas");

    DatabaseListStruct entry;
    entry.Filename = QStringLiteral("Zentravox.OUT");
    entry.ZipFilename = archiveName;
    entry.Filesize = std::uint32_t(reply.body.size());
    entry.FileDate = ZipFileDateToDateTime(*stamp);
    entry.Description = tr("Zentravox databas daterad ") + entry.FileDate.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    entry.memsize = flashsize;
    // The image covers the whole flash and starts out as 0xFF, the erased state of flash memory,
    // so the part after the last position reads as unwritten.
    entry.buffer.assign(flashsize, 0xFF);

    // A unit with exactly 32 KiB gets only the positions in Sweden, Norway and Denmark; larger
    // ones get every country.
    const bool nordicOnly = flashsize == 32768;
    std::uint64_t count = 0;
    // The integer division leaves out an incomplete record at the end of the file.
    const qsizetype n = records.size() / qsizetype(FileRecord::Size);
    for (qsizetype i = 0; i < n; ++i) {
        const FileRecord r = FileRecord::decode(reinterpret_cast<const std::uint8_t*>(records.constData())
                                                + i * qsizetype(FileRecord::Size));
        float lat;
        // Records with flag bit 0 clear, or with a latitude that does not convert, are skipped and
        // take up no place in the image.
        if (!(r.Flags & 1) || !TryPic32ToFloat(r.Latitude, lat))
            continue;
        if (nordicOnly) {
            const QString country = r.countryCode().toLower();
            if (country != QLatin1String("se") && country != QLatin1String("no") && country != QLatin1String("dk"))
                continue;
        }
        // The end address as it would be with this position included, so the limits are tested
        // before anything is written. MaxCam sets a limit here only when it is above zero.
        const std::uint64_t top = CFG::Size + MemPos::Size * (count + 1);
        if (count + 1 > 65535 || top > flashsize || (MaxCam > 0 && count + 1 > std::uint64_t(MaxCam))) {
            ErrorString = tr("Databasen ryms inte i minnet, databasens storlek: ") + QString::number(top)
                + tr(" tillgängligt: ") + QString::number(flashsize);
            return false;
        }
        MemPos m;
        m.lat = r.Latitude;
        m.lon = r.Longitude;
        // Packs bearing and flags into one byte: the low four bits hold the bearing, and flag 0x04
        // moves to 0x80, 0x02 to 0x10 and 0x10 to 0x40. Bearing 5 with flags 0x07 gives 0x05 +
        // 0x80 + 0x10 = 0x95.
        m.memflags = std::uint8_t((r.Bearing & 0x0F) | ((r.Flags & 0x04) ? 0x80 : 0) | ((r.Flags & 0x02) ? 0x10 : 0)
                                  | ((r.Flags & 0x10) ? 0x40 : 0));
        m.memspeed = std::uint8_t(r.SpeedLimit & 0xFF);
        m.encode(entry.buffer.data() + CFG::Size + MemPos::Size * count);
        ++count;
    }
    // The header is written last, because the number of accepted positions is known only after the
    // loop.
    CFG header;
    header.MaxPos = std::uint16_t(count);
    header.DisplayMode = 1;
    header.MemoryType = 5;
    header.TimeBeforeWarning = 17;
    header.LoadedWithVer = 22;
    header.encode(entry.buffer.data());
    // The first address after the last position, and thereby the number of bytes an install has to
    // program.
    entry.TopAddress = std::uint32_t(CFG::Size + MemPos::Size * count);
    entry.Downloaded = true;
    DatabaseList.push_back(std::move(entry));
    NumDB = 1;
    DatabaseListUsed = true;
    return true;
}

// Fetches and checks the image of one Kavlon entry, then strips it of areas the unit does not
// need. The entry's buffer and Downloaded are set only at the very end, so a failed attempt never
// leaves an image that InstallDatabase would accept. A second call for a finished entry returns at
// once.
bool TZentravoxKavlon::DownloadDatabase(int DB)
{
    if (!DatabaseListUsed || Server == nullptr || DB < 0 || DB >= NumDB)
        return false;
    DatabaseListStruct& entry = DatabaseList[std::size_t(DB)];
    if (entry.Downloaded)
        return true;
    ErrorString.clear();
    ShowMemo(tr("Laddar hem databas..."));
    const ServerReply reply = download(*this, QStringLiteral("kavlon/"), entry.ZipFilename, kMaxDatabaseArchive);
    if (!reply.transferred || reply.status != 200) {
        ErrorString = reply.transferred ? tr("Databasen gick inte att hämta, HTTP-status ") + QString::number(reply.status)
                                        : reply.error;
        return false;
    }
    entry.Filesize = std::uint32_t(reply.body.size());
    auto zip = platform::ZipReader::openMemory(reply.body);
    // The file is looked up by the name given in the list line, so an archive with other contents
    // is refused.
    const auto info = zip ? zip->find(entry.Filename) : std::nullopt;
    const auto stamp = info ? platform::zipEntryDosTime(reply.body, entry.Filename) : std::nullopt;
    if (!info || !stamp) {
        ErrorString = tr("Databasarkivet är skadat eller saknar ") + entry.Filename;
        return false;
    }
    QByteArray image;
    if (zip->read(*info, image, kMaxDatabaseImage) != platform::ZipReader::ReadStatus::Ok) {
        ErrorString = tr("Databasen i arkivet är skadad eller för stor.");
        return false;
    }
    // Caught here and not left to DownloadDatabaseList, whose handler would report a bad date
    // stamp from a Kavlon archive as a faulty line in kavlon.txt.
    try {
        entry.FileDate = ZipFileDateToDateTime(*stamp);
    } catch (const EConvertError&) {
        ErrorString = tr("Databasarkivet är skadat eller saknar ") + entry.Filename;
        return false;
    }
    std::vector<std::uint8_t> buffer(image.begin(), image.end());
    const std::uint32_t memsize = std::uint32_t(buffer.size());
    if (!CheckFlash(buffer, false))
        return false;
    // The check walks only the areas whose records it knows; every other area is copied or moved
    // by its addresses later, so each one but the journal (which stays in the unit and is never
    // taken from the image) must lie inside the downloaded bytes.
    for (int k = 0; k < KavlonFlashRecords; ++k) {
        const KavlonFlashMapEntry& area = KavlonFlashMap[std::size_t(k)];
        // Stop is the last address of the area, not the one after it. For an image of 65536 bytes,
        // a Stop of 0xFFFF passes and 0x10000 is refused.
        if (area.Type == kJournalAreaType || !area.Data.InUse || area.Data.Stop < memsize)
            continue;
        ErrorString = tr("Databasen från servern är skadad: dataområde typ %1 (adress 0x%2-0x%3) ligger utanför "
                         "databasfilens %4 byte")
                          .arg(area.Type)
                          .arg(QStringLiteral("%1").arg(area.Data.Start, 6, 16, QLatin1Char('0')).toUpper(),
                               QStringLiteral("%1").arg(area.Data.Stop, 6, 16, QLatin1Char('0')).toUpper())
                          .arg(memsize);
        return false;
    }

    // Areas the unit does not need go; the journal of a journal unit always stays.
    for (int guard = 0; guard <= int(kFlashIndexEntries); ++guard) {
        if (!LoadKavlonFlashMap(true, buffer, false))
            return false;
        int unneeded = -1;
        for (int k = 0; k < KavlonFlashRecords && unneeded < 0; ++k) {
            const std::uint8_t type = KavlonFlashMap[std::size_t(k)].Type;
            // Type 4 is kept even when the list line does not name it.
            const bool keep = entry.RequiredArea[type] || type == 4 || (type == kJournalAreaType && IsResbok);
            if (!keep)
                unneeded = type;
        }
        if (unneeded < 0)
            break;
        if (!RemoveKavlonFlashRecord(buffer, std::uint8_t(unneeded), memsize)) {
            if (ErrorString.isEmpty())
                ErrorString = tr("Databasen från servern är skadad: dataområde typ %1 kunde inte tas bort").arg(unneeded);
            return false;
        }
    }
    // Determined after the removals, which can lower the highest address in use.
    entry.TopAddress = FindKavlonFlashTopAddress(buffer);
    entry.memsize = memsize;
    entry.buffer = std::move(buffer);
    entry.Downloaded = true;
    return true;
}

bool TZentravoxKavlon::InstallDatabase(int StringIndex, bool IncludePersonalCams, std::uint16_t PersonalCams)
{
    ErrorString.clear();
    // Downloaded is required besides a valid index, because a list built without downloading has
    // entries whose buffer is still empty.
    if (NumDB <= 0 || StringIndex < 0 || StringIndex >= NumDB || !DatabaseList[std::size_t(StringIndex)].Downloaded) {
        ErrorString = tr("Ingen hämtad databas att programmera in");
        return false;
    }
    DatabaseListStruct& entry = DatabaseList[std::size_t(StringIndex)];
    if (IsKavlon)
        return installKavlon(entry, IncludePersonalCams, PersonalCams);
    if (IsZentravox)
        return installZentravox(entry, IncludePersonalCams);
    ErrorString = tr("Okänd enhetstyp");
    return false;
}

// Every way an install fails leaves its own reason in ErrorString (with what the failed step said
// after it), so the caller never has to report an unknown error.
bool TZentravoxKavlon::databaseInstallFailed(const QString& reason)
{
    ErrorString = ErrorString.isEmpty() ? reason : reason + QStringLiteral(": ") + ErrorString;
    return false;
}

// Works in an order that leaves the unit alone as long as possible: room and kept positions are
// arranged in a copy, the copy is measured and checked, then the settings are saved, and the flash
// is programmed last.
bool TZentravoxKavlon::installKavlon(DatabaseListStruct& entry, bool IncludePersonalCams, std::uint16_t PersonalCams)
{
    // The downloaded image stays as it was: a refused or failed install can be tried again. The
    // copy may grow past the downloaded bytes, into flash the unit has, when room is reserved
    // after the camera positions.
    std::vector<std::uint8_t> image = entry.buffer;
    // The copy is only ever enlarged, up to the unit's flash or the largest image allowed,
    // whichever is smaller. The added bytes are 0xFF like erased flash.
    const std::size_t room = std::min<std::size_t>(flashsize, kMaxDatabaseImage);
    if (image.size() < room)
        image.resize(room, 0xFF);
    std::uint64_t top = entry.TopAddress;
    std::vector<KameraPos> kept;
    if (IsCam) {
        std::uint32_t reserve = PersonalCams;
        if (IncludePersonalCams)
            for (const FileRecord& r : PersonalCamList)
                if (r.Flags & 1)
                    kept.push_back(FileRecordToKameraPos(r));
        // The reservation covers the extra places asked for and the positions carried over: 20
        // extra and 5 active ones make 25.
        reserve += std::uint32_t(kept.size());
        // The number of kept positions must fit 16 bits, as it is stored below in the settings
        // field PersonalCamPos.
        if (kept.size() > 65535 || !ReserveKavlonSpeedcamMemory(image, reserve, entry.memsize)) {
            const QString text =
                IncludePersonalCams
                    ? tr("Ingen plats för befintliga egna positioner och extra reserverat utrymme för egna positioner (")
                          + QString::number(reserve) + ')'
                    : tr("Ingen plats för extra reserverat utrymme för egna positioner (") + QString::number(reserve) + ')';
            ShowMemo(text);
            ErrorString.clear();
            return databaseInstallFailed(text);
        }
        if (!kept.empty()) {
            const MapDataStruct cam = KavlonFlashRecord.Cam;
            // The kept positions go after the area's records, inside the area and the image.
            const std::uint64_t end = std::uint64_t(cam.Start) + KameraPos::Size * (std::uint64_t(cam.Records) + kept.size());
            // Stop is the area's last byte, so the end of the kept positions may reach Stop + 1 at
            // most.
            if (!cam.InUse || end > std::uint64_t(cam.Stop) + 1 || end > image.size())
                return databaseInstallFailed(tr("Felaktig minnesallokering för fartkameror"));
            for (std::size_t i = 0; i < kept.size(); ++i)
                kept[i].encode(image.data() + cam.Start + KameraPos::Size * (cam.Records + i));
        }
        // Each reserved place adds 10 bytes to what is programmed, whether or not a kept position
        // fills it: 25 places add 250.
        top += 10ull * reserve;
    }
    // The map is loaded from the copy again, since the reservation may have changed it, and the
    // size check below needs its Log record.
    if (!LoadKavlonFlashMap(true, image, false))
        return databaseInstallFailed(tr("Databasens flashkarta är ogiltig"));
    // Top bytes are programmed from address 0: they must fit the unit and stay below its journal.
    const std::uint64_t journalStart = KavlonFlashRecord.Log.InUse ? KavlonFlashRecord.Log.Start : flashsize;
    if (flashsize < top || top > journalStart || top > image.size()) {
        const QString text = tr("Databasen ryms inte i minnet, databasens storlek: ") + QString::number(top)
                             + tr(" tillgängligt: ") + QString::number(flashsize);
        ShowMemo(text);
        ErrorString.clear();
        return databaseInstallFailed(text);
    }
    // The unit's current settings are read first, so the later save changes only the fields set
    // here and writes the others back as they were.
    if (!LoadKavlonEE(true))
        return databaseInstallFailed(tr("Enhetens inställningar kunde inte läsas"));
    // The image is checked with the count the unit will hold before the settings block records it.
    const std::uint16_t previousCount = KavlonEE.PersonalCamPos;
    KavlonEE.PersonalCamPos = std::uint16_t(kept.size());
    if (!CheckFlash(image, true)) {
        // Nothing has been saved yet, so the old count is put back to keep the settings in memory
        // equal to those in the unit.
        KavlonEE.PersonalCamPos = previousCount;
        ShowMemo(tr("Databasen är skadad, internt fel, fel: ") + ErrorString);
        return databaseInstallFailed(tr("Databasen är skadad"));
    }
    const QDate today = QDate::currentDate();
    // The year is stored as one byte counted from 2000, so 2025 becomes 25. The date is the day of
    // the install, not the date of the database.
    KavlonEE.DB_Year = std::uint8_t(today.year() - 2000);
    KavlonEE.DB_Month = std::uint8_t(today.month());
    KavlonEE.DB_Day = std::uint8_t(today.day());
    KavlonEE.BL_VerLo = kLoaderVerLo;
    // Two values share this byte: the loader's high version in the low six bits and kMainProgram
    // above them. A high version of 2 with a program number of 1 would give 66; a version of 64 or
    // more would spill into the program number.
    KavlonEE.BL_VerHi = std::uint8_t(kLoaderVerHi + 64 * kMainProgram);
    // If the settings cannot be saved, the install stops here, before the image is programmed.
    if (!SaveKavlonEE())
        return databaseInstallFailed(tr("Enhetens inställningar kunde inte sparas"));
    ShowMemo(tr("Databasen är daterad: ") + entry.FileDate.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    ShowMemo(tr("Programmerar..."));
    if (!ProgramFlash(0, std::uint32_t(top), image.data(), false))
        return databaseInstallFailed(tr("Databasen kunde inte programmeras in"));
    return true;
}

// Adds the active personal positions to a copy of the image, takes over the unit's own header
// bytes and programs the result from address 0.
bool TZentravoxKavlon::installZentravox(DatabaseListStruct& entry, bool IncludePersonalCams)
{
    std::vector<std::uint8_t> image = entry.buffer;
    if (image.size() < CFG::Size)
        return databaseInstallFailed(tr("Databasen är skadad"));
    CFG header = CFG::decode(image.data());
    std::uint64_t maxPos = header.MaxPos;
    std::uint64_t top = entry.TopAddress;
    // Captures top by reference, so the message shows the size as it stands when the lambda is
    // called.
    auto noRoom = [&] {
        const QString text = tr("Databasen ryms inte i minnet, databasens storlek: ") + QString::number(top)
                             + tr(" tillgängligt: ") + QString::number(flashsize);
        ShowMemo(text);
        ErrorString.clear();
        return databaseInstallFailed(text);
    };
    if (IncludePersonalCams) {
        std::uint64_t kept = 0;
        for (const FileRecord& r : PersonalCamList) {
            if (!(r.Flags & 1))
                continue;
            // Personal positions follow directly after the database's own: with 1000 in the
            // header, the first goes to place 1000 counted from zero. The next test comes before
            // the write, so nothing lands beyond the image.
            const std::uint64_t at = CFG::Size + MemPos::Size * (maxPos + kept);
            if (at + MemPos::Size > image.size()) {
                top = at + MemPos::Size;
                return noRoom();
            }
            FileRecordToMemPos(r).encode(image.data() + at);
            ++kept;
        }
        maxPos += kept;
        top += MemPos::Size * kept;
    }
    // The count is 16 bits in the header: a sum past it would wrap and pass the size check.
    if (flashsize < top || maxPos > 65535 || std::uint64_t(MaxCam) < maxPos || top > image.size())
        return noRoom();
    std::uint8_t unit[CFG::Size];
    if (!ReadFlash(0, CFG::Size, unit))
        return databaseInstallFailed(tr("Enhetens flashminne kunde inte läsas"));
    // Bytes 2 to 14 of the header are taken from the unit, so an install keeps what it has there.
    // The first two bytes hold the position count and must come from the image.
    std::memcpy(image.data() + 2, unit + 2, 13);
    // The header is decoded again because its bytes have just changed; encoding the earlier copy
    // would undo the takeover. Only the count is then replaced, so 1000 positions and 3 personal
    // ones are stored as 1003.
    header = CFG::decode(image.data());
    header.MaxPos = std::uint16_t(maxPos);
    header.encode(image.data());
    ShowMemo(tr("Programmerar..."));
    if (!ProgramFlash(0, std::uint32_t(top), image.data(), true))
        return databaseInstallFailed(tr("Databasen kunde inte programmeras in"));
    return true;
}

} // namespace resbok::device
