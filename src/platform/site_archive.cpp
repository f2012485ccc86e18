/*
 * Unpacks a site's zip archive into a staging folder, replaces folder contents with those of
 * another folder, and builds such an archive from a working folder. Unpacking checks the names,
 * sizes and free space of the whole listing before it writes, and empties the staging folder if a
 * later step fails. Building first collects the files to pack and then writes them in that order.
 */
#include "platform/site_archive.h"

#include "platform/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

namespace resbok::platform {

// Turns an entry's name into the relative path to write, or nullopt to refuse it. Only a leading
// "backup\" is rewritten, in any case: "BACKUP\a.bin" becomes "Backup/a.bin", while "backup/a.bin"
// stays as it is.
std::optional<QString> SiteEntryTarget(QStringView name)
{
    static const QLatin1String kBackslashBackup("backup\\");
    QString target = name.toString();
    if (name.startsWith(kBackslashBackup, Qt::CaseInsensitive))
        target = QStringLiteral("Backup/") + name.mid(kBackslashBackup.size());
    // Checked after the rewriting, so that the path tested is the one that will be written.
    if (!isSafeEntryName(target))
        return std::nullopt;
    // "Backup/./a.bin" is refused, as it would be a second name for "Backup/a.bin".
    for (QStringView part : QStringView(target).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String("."))
            return std::nullopt;
    return target;
}

namespace {

QString megabytes(quint64 bytes)
{
    // Rounds up: 1 byte gives 1, 1 048 576 give 1 and 1 048 577 give 2.
    return QString::number((bytes + 1024 * 1024 - 1) / (1024 * 1024));
}

} // namespace

// The cap limits one file and totalCap their sum. The staging folder is emptied when a step fails
// after writing has begun, so it must hold nothing worth keeping; the earlier refusals leave it
// untouched.
SiteUnpack UnpackSiteArchive(const QString& archive, const QString& stagingDir, quint64 cap, quint64 totalCap,
                             const std::function<void(const SiteUnpackProgress&)>& progress)
{
    SiteUnpack result;
    ZipReader::OpenStatus status = ZipReader::OpenStatus::Error;
    QString reason;
    const std::unique_ptr<ZipReader> zip = ZipReader::openFile(archive, &status, &reason);
    if (!zip) {
        result.error = status == ZipReader::OpenStatus::NotZip
                           ? QStringLiteral("Filen är inte ett giltigt zip-arkiv eller är skadad.")
                           : QStringLiteral("Filen kan ej öppnas: ") + reason + QLatin1Char('.');
        return result;
    }
    // The whole listing first: one bad entry refuses the archive before anything is written.
    std::vector<std::pair<ZipEntryInfo, QString>> files;
    quint64 total = 0;
    for (const ZipEntryInfo& e : zip->entries()) {
        const std::optional<QString> target = SiteEntryTarget(e.name);
        if (!target) {
            result.error = QStringLiteral("Arkivet innehåller ett otillåtet filnamn: ") + e.name;
            return result;
        }
        // Skipped only after its name has passed the check. Folders are made from the files'
        // paths, so an empty folder in the archive is not created.
        if (!e.regularFile)
            continue;
        if (e.size > cap) {
            result.error = QStringLiteral("Filen ") + e.name + QStringLiteral(" i arkivet är för stor.");
            return result;
        }
        total += e.size;   // each is at most the cap: no wrap
        files.emplace_back(e, *target);
    }
    if (total > totalCap) {
        result.error = QStringLiteral("Arkivet packas upp till %1 MB, mer än de %2 MB som en site får ta.")
                           .arg(megabytes(total), megabytes(totalCap));
        return result;
    }
    const QStorageInfo storage(stagingDir);
    // Where the free space is not known this check is passed over, and a full disk shows up as a
    // failed write below.
    if (storage.isValid() && storage.bytesAvailable() >= 0 && total > quint64(storage.bytesAvailable())) {
        result.error = QStringLiteral("Arkivet packas upp till %1 MB men bara %2 MB är ledigt i %3.")
                           .arg(megabytes(total), megabytes(quint64(storage.bytesAvailable())),
                                QDir::toNativeSeparators(stagingDir));
        return result;
    }
    const QDir staging(stagingDir);
    auto failed = [&](const QString& error) {
        ClearFolderContents(stagingDir);
        result.error = error;
        // The files counted so far have just been deleted.
        result.files = 0;
        return result;
    };
    SiteUnpackProgress done {0, static_cast<int>(files.size()), 0, total};
    const auto tell = [&] {
        if (progress)
            progress(done);
    };
    tell();
    for (const auto& [entry, target] : files) {
        const QString path = staging.filePath(target);
        if (!QDir().mkpath(QFileInfo(path).path()))
            return failed(QStringLiteral("Kan ej skapa mappen för ") + target);
        // QSaveFile writes to a temporary file and gives it the final name at commit, so a
        // half-written entry does not appear under its own name.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return failed(QStringLiteral("Kan ej skriva filen ") + target);
        const ZipReader::ReadStatus read = zip->readPieces(
            entry,
            [&](QByteArrayView piece) {
                // A short write stops the reading; it is reported below as a file that cannot be
                // written.
                if (out.write(piece.data(), piece.size()) != piece.size())
                    return false;
                done.bytes += quint64(piece.size());
                tell();
                return true;
            },
            cap);
        // The commit is tried only after a complete read, as the left side is tested first.
        if (read != ZipReader::ReadStatus::Ok || !out.commit()) {
            out.cancelWriting();
            // Ok gets here only when the commit failed. That and Stopped are trouble with writing;
            // any other status is put down to the archive.
            if (read == ZipReader::ReadStatus::Stopped || read == ZipReader::ReadStatus::Ok)
                return failed(QStringLiteral("Kan ej skriva filen ") + target);
            return failed(QStringLiteral("Filen ") + entry.name + QStringLiteral(" i arkivet är skadad."));
        }
        ++result.files;
        ++done.files;
        tell();
    }
    result.ok = true;
    return result;
}

void ClearFolderContents(const QString& dir)
{
    // Hidden and System bring in dot files and broken links; one left behind would make rmdir fail
    // on its folder.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        // isSymLink before isDir: a link to a folder is removed as the link it is.
        if (fi.isSymLink() || !fi.isDir()) {
            QFile::remove(fi.absoluteFilePath());
        } else {
            // Emptied first, because rmdir removes only an empty folder. Failures are not reported
            // to the caller.
            ClearFolderContents(fi.absoluteFilePath());
            QDir().rmdir(fi.absoluteFilePath());
        }
    }
}

// An entry of the same name in the target is replaced whole and not merged: a moved "Backup" takes
// the place of the old one with all its files. Other entries there stay. A failed rename does not
// stop the loop, so false can mean that part was moved.
bool MoveFolderContents(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    bool ok = true;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        const QString target = QDir(to).filePath(fi.fileName());
        const QFileInfo existing(target);
        // exists follows links and is false for a broken one, so isSymLink is asked too.
        if (existing.exists() || existing.isSymLink()) {
            if (existing.isDir() && !existing.isSymLink()) {
                ClearFolderContents(target);
                QDir().rmdir(target);
            } else {
                QFile::remove(target);
            }
        }
        if (!QDir().rename(fi.absoluteFilePath(), target))
            ok = false;
    }
    return ok;
}

// With nothing to pack it returns 0 files and no error, and no archive is begun. The callback gets
// the bare file name before each file is added.
SiteArchiveBuild BuildSiteArchive(const QString& workingPath, const QString& archivePath,
                                  const std::function<void(const QString&)>& adding)
{
    const QDir home(workingPath);
    std::vector<std::pair<QString, QString>> files;  // entry name, file
    const auto binFiles = [](const QDir& dir, const QString& prefix, std::vector<std::pair<QString, QString>>& out) {
        for (const QString& name : matchFilesAnyCase(dir.path(), QStringLiteral("*.bin")))
            if (!name.toLower().endsWith(QLatin1String(".bak")) && QFileInfo(dir.filePath(name)).isFile())
                out.emplace_back(prefix + name, dir.filePath(name));
    };
    binFiles(home, QString(), files);
    // Stored in lower case whatever the disk has: "CATEGORY.DAT" goes in as "category.dat".
    if (fileExistsAnyCase(home.path(), QStringLiteral("category.dat")))
        files.emplace_back(QStringLiteral("category.dat"), resolveFileName(home.path() + QLatin1Char('/'), QStringLiteral("category.dat")));
    // Where names differ only in case, as "Backup" and "backup", the first in the list is packed
    // and the rest are left out. The entries get the prefix "backup/" either way.
    for (const QString& sub : home.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (sub.compare(QLatin1String("backup"), Qt::CaseInsensitive) == 0) {
            binFiles(QDir(home.filePath(sub)), QStringLiteral("backup/"), files);
            break;
        }

    SiteArchiveBuild result;
    if (files.empty())
        return result;
    ZipFileWriter zip(archivePath);
    for (const auto& [entry, path] : files) {
        if (adding)
            adding(QFileInfo(path).fileName());
        if (!zip.addFile(entry, path)) {
            result.error = zip.errorString();
            return result;
        }
    }
    if (!zip.close()) {
        result.error = zip.errorString();
        // An archive that could not be finished is not left behind.
        QFile::remove(archivePath);
        return result;
    }
    result.files = static_cast<int>(files.size());
    // Read after close, when the archive has been written to its end.
    result.size = QFileInfo(archivePath).size();
    return result;
}

} // namespace resbok::platform
