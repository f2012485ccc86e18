/*
 * Brings the table files up to the version the server announces, in stages that each must succeed
 * before the next. CheckForPayDefUpdate decides whether to fetch, unpacks the package in memory,
 * decodes it as a trial, and only then touches the folder, the stored version and the caller's
 * tables. Each stage reports through PayRefreshResult, and the first failure is returned as it is.
 */
#include "journal/pay/pay_refresh.h"

#include "platform/atomic_file.h"
#include "platform/data_folder.h"
#include "platform/settings_store.h"
#include "platform/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace resbok {

QString PayDefDownloadErrorText()
{
    return QStringLiteral("Programmet kan ej hämta aktuell betaldefinition från Brastavik's server");
}

namespace {

// The order binds the steps together: images[i] belongs to kTableNames[i], and DecodePayTables
// receives the images in this order. A reordering here must be made there too.
constexpr std::array<const char*, 3> kTableNames = {kPayStationFile, kPayScheduleFile, kPayDefFile};

// Tests only that the files exist, in any letter case; their content is not looked at.
bool allTablesPresent(const QString& dataFolder)
{
    for (const char* name : kTableNames)
        if (!platform::fileExistsAnyCase(dataFolder, QString::fromLatin1(name)))
            return false;
    return true;
}

// Only the three known names are taken from the package; anything else in it is ignored.
PayRefreshResult unpackTables(const QByteArray& package, std::array<QByteArray, 3>& out)
{
    platform::ZipReader::OpenStatus status {};
    auto zip = platform::ZipReader::openMemory(package, &status);
    if (!zip)
        return {PayRefreshStatus::BadPackage, QStringLiteral("the package is no ZIP archive")};
    for (std::size_t i = 0; i < kTableNames.size(); ++i) {
        const QString name = QString::fromLatin1(kTableNames[i]);
        const auto entry = zip->find(name);
        if (!entry)
            return {PayRefreshStatus::BadPackage, QStringLiteral("the package lacks %1").arg(name)};
        if (zip->read(*entry, out[i], kPayPackageEntryCap) != platform::ZipReader::ReadStatus::Ok)
            return {PayRefreshStatus::BadPackage, QStringLiteral("%1 cannot be unpacked").arg(name)};
    }
    // Here Installed only means that all three tables were unpacked; nothing is on disk yet. On
    // failure, out may be partly filled.
    return {PayRefreshStatus::Installed, {}};
}

struct PreviousFile {
    QString path;
    bool existed = false;
    QByteArray bytes;
};

// Writes the three files one by one; when one fails, those already written get their previous
// content back (or are removed when there was none), so the folder never mixes two versions.
PayRefreshResult writeTables(const QString& dataFolder, const std::array<QByteArray, 3>& images)
{
    std::array<PreviousFile, 3> previous;
    // All old contents are read before the first write, so a file that cannot be read or is too
    // large stops the update while the folder is still untouched.
    for (std::size_t i = 0; i < kTableNames.size(); ++i) {
        previous[i].path = platform::resolveFileName(dataFolder, QString::fromLatin1(kTableNames[i]));
        QFile f(previous[i].path);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly) || f.size() > kPayTableMaxBytes)
                return {PayRefreshStatus::WriteFailed, QStringLiteral("cannot read %1").arg(previous[i].path)};
            previous[i].existed = true;
            previous[i].bytes = f.readAll();
        }
    }
    for (std::size_t i = 0; i < kTableNames.size(); ++i) {
        const platform::WriteResult w = platform::writeFileAtomically(previous[i].path, images[i]);
        if (w)
            continue;
        // Goes back over the files before the failed one: if the third write fails, the first two
        // are handled. The failed file itself is left to the atomic write.
        for (std::size_t k = 0; k < i; ++k) {
            if (previous[k].existed)
                platform::writeFileAtomically(previous[k].path, previous[k].bytes);
            else
                QFile::remove(previous[k].path);
        }
        return {PayRefreshStatus::WriteFailed, w.error};
    }
    return {PayRefreshStatus::Installed, {}};
}

} // namespace

PayRefreshResult CheckForPayDefUpdate(const QString& dataFolder, platform::SettingsStore& settings,
                                      int serverPayVer, PayDefDownloader& downloader, PayTables* tables)
{
    const int payVer = settings.value(QLatin1String(platform::keys::PayVer), 0).toInt();
    // A stored version above the server's also counts as current. With equal versions a single
    // missing file still triggers a download, and a missing setting reads as version 0.
    if (payVer >= serverPayVer && allTablesPresent(dataFolder))
        return {PayRefreshStatus::UpToDate, {}};

    const PayDefDownload download = downloader.FetchPayDefPackage();
    if (!download.bytes)
        return {PayRefreshStatus::DownloadFailed, download.error};

    std::array<QByteArray, 3> images;
    PayRefreshResult unpacked = unpackTables(*download.bytes, images);
    if (!unpacked.ok())
        return unpacked;

    // Decoded into a local object, so a damaged package leaves both the files and the caller's
    // tables as they were.
    PayTables fresh;
    const PayTablesLoad checked = DecodePayTables(images[0], images[1], images[2], fresh);
    if (!checked.ok)
        return {PayRefreshStatus::BadPackage, checked.error};

    if (!QFileInfo(dataFolder).isDir() && !QDir().mkpath(dataFolder))
        return {PayRefreshStatus::WriteFailed, QStringLiteral("cannot create %1").arg(dataFolder)};
    PayRefreshResult written = writeTables(dataFolder, images);
    if (!written.ok())
        return written;

    // Stored only after the files are written: if the program stops in between, the old version
    // number remains and the next check fetches again.
    settings.setValue(QLatin1String(platform::keys::PayVer), serverPayVer);
    settings.sync();
    // The tables already decoded for the check are handed over, which saves reading the new files
    // back.
    if (tables)
        *tables = std::move(fresh);
    return {PayRefreshStatus::Installed, {}};
}

} // namespace resbok
