#pragma once
// The journal file Log_<ID>.bin: a ZIP archive with "ResbokData.bin" (header and trips) and, when
// the journal has its own working hours, "WorkDays.bin". A file that is no ZIP archive is read as
// the unpacked "ResbokData.bin". The same format serves the .ResbokArchive files.
//
// Readers clear and set a Swedish reason (the form's FileError) when they fail.

#include "journal/records/resbok_struct.h"
#include "journal/records/status_sink.h"
#include "journal/records/work_days_struct.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace resbok {

// The working folder: the data folder, or its ZipSite subfolder while a support site archive is
// open (service mode, in which no backup copies are made).
class WorkingFolder {
public:
    explicit WorkingFolder(QString homePath = {});
    QString GetWorkingPath() const;   // ends with '/'
    QString homePath() const { return homePath_; }
    void setHomePath(const QString& path);
    bool zipSite() const { return zipSite_; }
    void setZipSite(bool on) { zipSite_ = on; }
    // The file's path in the working folder; an existing file of the same name in another letter
    // case is found (data folders come from Windows machines).
    QString filePath(const QString& name) const;
private:
    QString homePath_;
    bool zipSite_ = false;
};

// "Log_0123456789ABCDEF" for a recorder ID.
QString JournalStem(quint64 id);
QString JournalFileName(quint64 id);  // "Log_<ID>.bin"

// Content of a journal or places file: the data entry ("ResbokData.bin" or "Places.bin") of a ZIP
// archive, or the whole file when it is no ZIP archive. workDays is filled from a "WorkDays.bin"
// entry.
std::optional<QByteArray> LoadFileStream(const QString& filename, std::optional<WorkDaysStruct>* workDays,
                                         QString& fileError, quint64 unpackCap = 0);

// A checked journal: its header (always in the 380-byte layout, missing fields zero), where its
// records start in the file, and its records, decoded while the file was unpacked (records
// smaller than ours are zero-filled past their stored size).
struct ResbokFileStream {
    ResbokHeaderStructVer1 header;
    qsizetype recordOffset = 0;
    std::vector<ResbokStruct> records;
    std::optional<WorkDaysStruct> workDays;
};

struct ResbokFileOptions {
    bool categoriesInUse = false;  // without journal groups the header's group is cleared
    double now = 0;                // 0: the current time; a later LastReadout is cleared
    quint64 unpackCap = 0;         // 0: the default cap
};

// The room a loaded journal is given: new trips (a read-out, an import) are appended without
// moving the whole journal. The pages of the room take no memory until trips are written there.
inline std::size_t JournalRoom(std::size_t records)
{
    return records + records / 4 + 1024;
}

// Reads and checks a journal file. The records are decoded while the file is unpacked, so a load
// holds about one copy of the journal; what they take in memory is bounded by the unpack cap (a
// file with small records cannot make the program allocate more), and an allocation failure is a
// refusal with its reason, like any other.
std::optional<ResbokFileStream> IsOkResbokFile(const QString& filename, QString& fileError,
                                               const ResbokFileOptions& options = {});

// The same checks as IsOkResbokFile on the header alone: only the header's bytes are inflated,
// the content's size is taken from the archive's directory. Lists many journals cheaply.
std::optional<ResbokHeaderStructVer1> ReadResbokHeader(const QString& filename, QString& fileError,
                                                       const ResbokFileOptions& options = {});

// Hands over the stream's records; false when the header counts none. The stream is emptied in
// every case.
bool LoadResbokStruct(ResbokFileStream&& stream, std::vector<ResbokStruct>& records,
                      StatusSink* status = nullptr, bool quiet = false);

// The header a save writes: magic, version 1, record size 3176, count, ID, header size 380,
// name; Model only when a recorder has been identified; the other fields as they are.
ResbokHeaderStructVer1 BuildSaveHeader(const ResbokHeaderStructVer1& lhs, quint64 id, std::size_t count,
                                       const QString& name, std::optional<model_type> model);

// Header and records as the "ResbokData.bin" entry holds them.
QByteArray EncodeResbokData(const ResbokHeaderStructVer1& header, const std::vector<ResbokStruct>& records);

// True only when the file is a ZIP archive with exactly the entries given (one, or two with
// workData) and they unpack to exactly these bytes.
bool ResbokFileUnchanged(const QString& filename, QByteArrayView data, const QByteArray* workData);

enum class SaveResult { Unchanged, Written, Failed };

struct SaveOutcome {
    SaveResult result = SaveResult::Failed;
    QString error;
};

// Writes header and records (and the journal's own working hours when its header flag says so)
// as Log_<ID>.bin. Nothing is written when the file already holds the same content. Otherwise a
// daily backup copy is made, the new archive is written completely to a temporary file, and only
// then the previous file becomes Log_<ID>.bak and the new one takes its name. A failure leaves
// the previous file in place.
SaveOutcome SaveResbokData(const WorkingFolder& folder, const ResbokHeaderStructVer1& header,
                           const std::vector<ResbokStruct>& records, const WorkDaysStruct* workDays,
                           StatusSink* status = nullptr);

// Writes any journal-format file (archives, copies) the same careful way; no daily backup.
SaveOutcome WriteResbokArchiveFile(const QString& path, const ResbokHeaderStructVer1& header,
                                   const std::vector<ResbokStruct>& records, const WorkDaysStruct* workDays,
                                   const QString& bakPath = {});

// The daily backup copy Backup/<stem>_<yymmdd><ext> of a file in the working folder. With
// onlyIfNone nothing is copied when any backup of the file exists. Never overwrites; nothing in
// service mode; copy errors are ignored.
void BackupFile(const WorkingFolder& folder, const QString& name, bool onlyIfNone, const QDate& today = {});

// Journal lock files: Log_<ID>.<computer>.<user>.lock in the working folder.
QString LogLockName(quint64 id, const QString& computerAndUser);

struct LockCheck {
    enum Kind { Created, Own, Foreign, Failed } kind = Failed;
    QString foreignName;  // the blocking lock's file name when Foreign (our own name when a
                          // running program holds the lock under it)
    QString reason;       // Failed: why, in Swedish
};

// Our lock is created exclusively first; then any lock of another computer or user blocks (and a
// lock we just created is removed again), whatever the folder listing's order. This computer's
// own lock left from a crash lets the load go on.
LockCheck AcquireJournalLock(const WorkingFolder& folder, quint64 id, const QString& computerAndUser);
void DeleteLogLock(const WorkingFolder& folder, const QString& lockName);

} // namespace resbok
