#pragma once
// The journal list: one entry per journal file Log_<ID>.bin of the working folder, read from the
// files' headers alone, sorted by group and name. The journal combo shows the entries' names in
// list order, so a combo index is an entry index.

#include "journal/records/journal_file.h"
#include "journal/records/status_sink.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace resbok {

class CategoryTable;

struct LoggListStruct {
    QString Name;        // the header's journal name
    QString RegNumber;   // the header's registration plate
    quint8 Category = 0; // journal group, 0 for none
    int CatSort = 0;     // 0 without a group, else the group's slot in the group table + 1 (up to 256)
    QString Filename;    // full path of the journal file
    quint64 ID = 0;      // recorder ID
};

// Journal files whose header was listed but whose content would not read when the journal was
// chosen: left out of the list until the file changes (size or modification time).
class RefusedJournals {
public:
    void add(const QString& path);
    // True while the file is as it was when refused.
    bool contains(const QString& path) const;

private:
    struct Stamp {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);
    std::map<QString, Stamp> files_;
};

// The list does not exist until it is first needed; every user loads it when it is missing.
class JournalList {
public:
    bool exists() const { return exists_; }
    const std::vector<LoggListStruct>& entries() const { return entries_; }
    std::vector<LoggListStruct>& entries() { return entries_; }
    int NumLoggList() const { return static_cast<int>(entries_.size()); }
    void assign(std::vector<LoggListStruct> entries)
    {
        entries_ = std::move(entries);
        exists_ = true;
    }
    void reset()
    {
        entries_.clear();
        exists_ = false;
    }
    // Index of the entry with this recorder ID, or -1.
    int indexOf(quint64 id) const;
    // The journal of this ID leaves the list, and its file stays out of it until it changes.
    void refuse(quint64 id);
    const RefusedJournals& refused() const { return refused_; }

private:
    std::vector<LoggListStruct> entries_;
    bool exists_ = false;
    RefusedJournals refused_;  // kept when the list is read again
};

// Every Log_*.bin of the working folder whose header passes the journal file's checks and that is
// the file opened for its header's ID (Log_<ID>.bin, in any letter case), each given a first
// daily backup copy when it has none, except the refused ones. Only headers and
// the archive's directory are read: listing big journals never inflates them. Unsorted.
std::vector<LoggListStruct> ReadLoggList(const WorkingFolder& folder, const ResbokFileOptions& options = {},
                                         const RefusedJournals* refused = nullptr);

// Sorted by group (no group first, then the groups in group-table order), then by name in
// UTF-16 code-unit order (case-sensitive); equal names by recorder ID, so the order never
// depends on the folder listing. Sets CatSort from the group table when it exists.
void SortLoggList(std::vector<LoggListStruct>& list, const CategoryTable* groups);

// Appends a journal unless its ID is listed (file name Log_<ID>.bin in the working folder) and
// sorts the list; true when it was added.
bool AddToLoggList(JournalList& list, const WorkingFolder& folder, const QString& name, const QString& regNumber,
                   quint8 category, quint64 id, const CategoryTable* groups);

// The name of the journal of a recorder ID: empty for an empty list, the first entry's name
// with that ID, otherwise the ID as 16 upper-case hexadecimal digits.
QString ResbokNameForID(const JournalList& list, quint64 id);

// The recorder ID as the dialogs show it: "0x" and 16 hexadecimal digits for a second-family
// recorder (model not 0), the decimal number for a first-family one.
QString RecorderIdText(quint64 id, quint32 model);

// A line of the group dialog's journal list: "name, plate, [group]".
QString JournalListLine(const LoggListStruct& entry, const CategoryTable* groups);
// The clipboard list: name TAB plate TAB group TAB ID (16 hexadecimal digits) CR LF per journal.
QString JournalClipboardList(const std::vector<LoggListStruct>& list, const CategoryTable* groups);

} // namespace resbok
