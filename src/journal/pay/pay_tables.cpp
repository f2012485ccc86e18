/*
 * Loads the three pay tables as one set and answers index look-ups into them. The files are read
 * and size-checked in turn, decoded into a separate set, and moved over the caller's tables only
 * when all of them succeeded. PayDefLoaded records that success, and EnsurePayTablesLoaded relies
 * on it to skip further loads.
 */
#include "journal/pay/pay_tables.h"

#include "platform/data_folder.h"
#include "platform/system_error_text.h"

#include <QFile>

namespace resbok {

const payschedulestruct* PayTables::schedule(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= payschedule.size())
        return nullptr;
    // The pointer leads into the vector itself, so it must not be kept across a load that replaces
    // the tables.
    return &payschedule[static_cast<std::size_t>(index)];
}

const paydefstruct* PayTables::definition(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= paydef.size())
        return nullptr;
    return &paydef[static_cast<std::size_t>(index)];
}

payflagsstruct PayTables::flagsOf(int scheduleIndex) const
{
    const payschedulestruct* s = schedule(scheduleIndex);
    return s ? s->flags : payflagsstruct {};
}

namespace {

bool readTableFile(const QString& dataFolder, const char* name, std::size_t recordSize, QByteArray& out,
                   QString& error)
{
    const QString path = platform::resolveFileName(dataFolder, QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(QString::fromLatin1(name), platform::FileErrorText(f));
        return false;
    }
    const qint64 size = f.size();
    // The size is settled before reading: 0 bytes, more than the limit, or a remainder all refuse
    // the file. With 276-byte records 552 passes and 553 does not. The test for a positive size
    // comes first, so the unsigned cast never sees a negative one.
    if (size <= 0 || size > kPayTableMaxBytes || static_cast<quint64>(size) % recordSize != 0) {
        error = QStringLiteral("%1: size %2 is no whole number of %3-byte records")
                    .arg(QString::fromLatin1(name)).arg(size).arg(recordSize);
        return false;
    }
    out = f.read(size);
    // The size was asked for separately, so a file that shrank or failed midway shows up here as
    // fewer bytes.
    if (out.size() != size) {
        error = QStringLiteral("%1: short read").arg(QString::fromLatin1(name));
        return false;
    }
    return true;
}

} // namespace

PayTablesLoad DecodePayTables(QByteArrayView stations, QByteArrayView schedules, QByteArrayView defs,
                              PayTables& out)
{
    auto st = decodePayStations(stations);
    if (!st)
        return {false, QStringLiteral("%1 is damaged").arg(QLatin1String(kPayStationFile))};
    auto sc = decodePaySchedules(schedules);
    if (!sc)
        return {false, QStringLiteral("%1 is damaged").arg(QLatin1String(kPayScheduleFile))};
    auto df = decodePayDefs(defs);
    if (!df)
        return {false, QStringLiteral("%1 is damaged").arg(QLatin1String(kPayDefFile))};
    // Nothing in `out` is touched until all three have decoded, as a schedule's indexes only make
    // sense with the definitions that came with it.
    out.paystation = std::move(*st);
    out.payschedule = std::move(*sc);
    out.paydef = std::move(*df);
    out.PayDefLoaded = true;
    return {true, {}};
}

PayTablesLoad LoadPayTables(const QString& dataFolder, PayTables& tables)
{
    if (dataFolder.isEmpty())
        return {false, QStringLiteral("no data folder")};
    QByteArray st, sc, df;
    QString error;
    // The chain stops at the first file that fails, so `error` names that one.
    if (!readTableFile(dataFolder, kPayStationFile, kPayStationSize, st, error)
        || !readTableFile(dataFolder, kPayScheduleFile, kPayScheduleSize, sc, error)
        || !readTableFile(dataFolder, kPayDefFile, kPayDefSize, df, error))
        return {false, error};
    PayTables fresh;
    PayTablesLoad result = DecodePayTables(st, sc, df, fresh);
    if (result.ok)
        tables = std::move(fresh);
    return result;
}

bool EnsurePayTablesLoaded(const QString& dataFolder, PayTables& tables)
{
    // A failed load leaves the flag false, so the next call tries again; its error text is dropped
    // here. After a success the files are not read again, even for another folder.
    if (!tables.PayDefLoaded)
        LoadPayTables(dataFolder, tables);
    return tables.PayDefLoaded;
}

} // namespace resbok
