#pragma once
// Support site archives: the ZIP archive of a customer's data folder, opened by the support staff
// as the working folder. The archive comes from outside and is untrusted: it is checked and
// unpacked whole into a staging folder before the caller touches the folder it replaces.

#include "platform/zip_archive.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace resbok::platform {

// The relative path an entry is unpacked to: the name itself when it is safe, a single leading
// "backup\" (archives made on Windows) read as "Backup/". None for an unsafe name.
std::optional<QString> SiteEntryTarget(QStringView name);

struct SiteUnpack {
    bool ok = false;
    QString error;  // Swedish, for the user, when !ok
    int files = 0;
};

// The most a whole site archive may unpack to: a data folder's files are ZIP archives
// themselves, so a real site unpacks to about the archive's own size.
inline constexpr quint64 kSiteArchiveTotalCap = 4 * kDefaultUnpackCap;

// How far an unpack has come: files and bytes written of those the archive's listing gives.
struct SiteUnpackProgress {
    int files = 0, ofFiles = 0;
    quint64 bytes = 0, ofBytes = 0;
};

// Checks every entry of the archive (safe name, recorded size under `cap`), the recorded sizes'
// sum (under `totalCap` and the free space of `stagingDir`'s file system), and then unpacks its
// regular files into `stagingDir` (which must exist and be empty); folders and links in the
// archive are skipped. Nothing is written before the whole listing passed; a failure part-way
// empties `stagingDir` again. `progress` (may be empty) hears the totals once the listing has
// passed, then after every piece and every file written; it is called on the unpacking thread.
SiteUnpack UnpackSiteArchive(const QString& archive, const QString& stagingDir, quint64 cap = kDefaultUnpackCap,
                             quint64 totalCap = kSiteArchiveTotalCap,
                             const std::function<void(const SiteUnpackProgress&)>& progress = {});

// Deletes every file and subfolder inside `dir`; the folder itself stays. A symbolic link is
// deleted itself, never what it points to. Failures to delete an entry are ignored.
void ClearFolderContents(const QString& dir);

// Moves everything inside `from` into `to` (created when missing), replacing entries of the same
// name. False when an entry could not be moved.
bool MoveFolderContents(const QString& from, const QString& to);

struct SiteArchiveBuild {
    int files = 0;      // 0: nothing to send, no archive written
    qint64 size = 0;    // bytes of the archive file
    QString error;      // set when the archive could not be written
};

// Packs a data folder for the support staff into `archivePath`: every "*.bin" file of the folder,
// "category.dat", and every "*.bin" file of its backup folder as "backup/<name>", the names found
// in any letter case. `adding` hears each file's name before it is packed. The files are read
// from disk while the archive is written, so neither is held whole in memory.
SiteArchiveBuild BuildSiteArchive(const QString& workingPath, const QString& archivePath,
                                  const std::function<void(const QString&)>& adding = {});

} // namespace resbok::platform
