#include "platform/site_archive.h"

#include "platform/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace resbok::platform {

std::optional<QString> SiteEntryTarget(QStringView name)
{
    static const QLatin1String kBackslashBackup("backup\\");
    QString target = name.toString();
    if (name.startsWith(kBackslashBackup, Qt::CaseInsensitive))
        target = QStringLiteral("Backup/") + name.mid(kBackslashBackup.size());
    if (!isSafeEntryName(target))
        return std::nullopt;
    for (QStringView part : QStringView(target).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (part == QLatin1String("."))
            return std::nullopt;
    return target;
}

SiteUnpack UnpackSiteArchive(const QString& archive, const QString& stagingDir, quint64 cap)
{
    SiteUnpack result;
    ZipReader::OpenStatus status = ZipReader::OpenStatus::Error;
    const std::unique_ptr<ZipReader> zip = ZipReader::openFile(archive, &status);
    if (!zip) {
        result.error = status == ZipReader::OpenStatus::NotZip
                           ? QStringLiteral("Filen är inte ett giltigt zip-arkiv eller är skadad.")
                           : QStringLiteral("Filen kan ej öppnas.");
        return result;
    }
    // The whole listing first: one bad entry refuses the archive before anything is written.
    std::vector<std::pair<ZipEntryInfo, QString>> files;
    for (const ZipEntryInfo& e : zip->entries()) {
        const std::optional<QString> target = SiteEntryTarget(e.name);
        if (!target) {
            result.error = QStringLiteral("Arkivet innehåller ett otillåtet filnamn: ") + e.name;
            return result;
        }
        if (!e.regularFile)
            continue;
        if (e.size > cap) {
            result.error = QStringLiteral("Filen ") + e.name + QStringLiteral(" i arkivet är för stor.");
            return result;
        }
        files.emplace_back(e, *target);
    }
    const QDir staging(stagingDir);
    for (const auto& [entry, target] : files) {
        const QString path = staging.filePath(target);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            result.error = QStringLiteral("Kan ej skapa mappen för ") + target;
            return result;
        }
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            result.error = QStringLiteral("Kan ej skriva filen ") + target;
            return result;
        }
        const ZipReader::ReadStatus read = zip->readPieces(
            entry, [&out](QByteArrayView piece) { return out.write(piece.data(), piece.size()) == piece.size(); }, cap);
        if (read != ZipReader::ReadStatus::Ok || !out.commit()) {
            if (read == ZipReader::ReadStatus::Stopped || read == ZipReader::ReadStatus::Ok)
                result.error = QStringLiteral("Kan ej skriva filen ") + target;
            else
                result.error = QStringLiteral("Filen ") + entry.name + QStringLiteral(" i arkivet är skadad.");
            return result;
        }
        ++result.files;
    }
    result.ok = true;
    return result;
}

void ClearFolderContents(const QString& dir)
{
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& fi : entries) {
        // isSymLink before isDir: a link to a folder is removed as the link it is.
        if (fi.isSymLink() || !fi.isDir()) {
            QFile::remove(fi.absoluteFilePath());
        } else {
            ClearFolderContents(fi.absoluteFilePath());
            QDir().rmdir(fi.absoluteFilePath());
        }
    }
}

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
    if (fileExistsAnyCase(home.path(), QStringLiteral("category.dat")))
        files.emplace_back(QStringLiteral("category.dat"), resolveFileName(home.path() + QLatin1Char('/'), QStringLiteral("category.dat")));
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
        QFile::remove(archivePath);
        return result;
    }
    result.files = static_cast<int>(files.size());
    result.size = QFileInfo(archivePath).size();
    return result;
}

} // namespace resbok::platform
