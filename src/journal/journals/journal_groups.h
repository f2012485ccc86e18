#pragma once
// Journal groups: up to 255 named groups whose numbers (1 to 255) are stored in the member
// journals' headers. The names live in Category.dat in the working folder: 256 lines of
// Windows-1252 text ending in CR LF, line n naming group n (empty when there is none).

#include "journal/records/journal_file.h"
#include "journal/chain/journal_state.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace resbok {

struct LoggListStruct;
class JournalList;

inline constexpr const char* kCategoryFile = "Category.dat";
inline constexpr int kCategorySlots = 256;
// Larger than any real group table (256 lines of names); a bigger file is no table and is not
// read. A name is never longer than a full table of such names would allow.
inline constexpr qint64 kCategoryFileMaxBytes = 1024 * 1024;
inline constexpr int kCategoryNameMaxLength = int(kCategoryFileMaxBytes / kCategorySlots) - 2;

struct CategoryListStruct {
    QString Name;         // without leading or trailing blanks; never empty while in use
    quint8 Category = 0;  // the group number, 1 to 255
    bool InUse = false;
};

// The group table: 256 slots kept sorted by name (free slots, with empty names, first); the slot
// order is the display order of groups everywhere. It does not exist until loaded.
class CategoryTable {
public:
    bool exists() const { return slots_.has_value(); }
    // At least one group was loaded.
    bool CategoriesIsUsed() const { return used_; }
    const std::array<CategoryListStruct, kCategorySlots>& slots() const { return *slots_; }

    // The names of the groups in use, in slot order.
    QStringList names() const;
    // The group with exactly this name, or none.
    const CategoryListStruct* find(const QString& name) const;
    // Its position among the slots, for the journal list's order; -1 when no slot has it.
    int slotOf(quint8 category) const;

    // No table: nothing is shown or written.
    void reset()
    {
        slots_.reset();
        used_ = false;
    }
    // Replaced by the file's content (see LoadCategory).
    void assign(std::array<CategoryListStruct, kCategorySlots> slots);
    // A name with a control character or a character Windows-1252 cannot hold, or an existing
    // name, is refused; the new group takes the lowest free number.
    bool AddCategory(const QString& name);
    // Refused when a journal of the list still belongs to the group.
    bool DeleteCategory(const QString& name, const std::vector<LoggListStruct>& journals);
    // "Ogrupperad" for 0 and while the table does not exist; "Ogiltig grupp" for an unknown number.
    QString CategoryToString(int category) const;
    // The 256 lines of Category.dat.
    QByteArray encode() const;

private:
    void SortCategories();
    std::optional<std::array<CategoryListStruct, kCategorySlots>> slots_;
    bool used_ = false;
};

// Leading and trailing blanks and control characters (codes up to 32) removed.
QString TrimCategoryName(const QString& name);
// A trimmed name that can be stored: not empty, no control characters, only characters of
// Windows-1252 (anything else would shift or rename the lines of Category.dat), and not so long
// that the file could no longer be read.
bool IsValidCategoryName(const QString& trimmed);

// Builds the table from the file's bytes: 1 to 256 lines give their non-empty trimmed names,
// line n as group n (blank lines after the 256th name nothing). Bytes that are no group table give
// none, with the reason in fault: an empty file (the program always writes 256 lines), control
// characters other than tab and line breaks (binary data, another encoding), or more lines.
std::optional<std::array<CategoryListStruct, kCategorySlots>> DecodeCategoryFile(const QByteArray& bytes,
                                                                                 QString* fault = nullptr);

struct CategoryLoad {
    bool ok = true;
    QString error;  // the file exists but could not be read
};
// Reads Category.dat of the working folder into the table (no file: an empty table). A file that
// cannot be read, or is no group table, leaves the table not existing, so nothing writes over it
// and the journals keep the groups their headers hold. Only a regular file of a table's size is
// read.
CategoryLoad LoadCategory(CategoryTable& table, const WorkingFolder& folder);
// Writes Category.dat (daily backup copy first, then the atomic write); nothing while the table
// does not exist.
SaveOutcome SaveCategory(const CategoryTable& table, const WorkingFolder& folder);

// What moving a journal into a group came to.
struct MoveOutcome {
    enum Kind { Moved, NoSuchGroup, Locked, Unreadable, WriteFailed } kind = Moved;
    QString detail;  // the blocking lock's name, the read error or the write error
    explicit operator bool() const { return kind == Moved; }
};

struct MoveContext {
    const WorkingFolder* folder = nullptr;
    QString computerAndUser;
    JournalState* open = nullptr;   // the open journal, changed through its header
    ResbokFileOptions fileOptions;
};

// Moves journal `loggIndex` of the list into the group of this name (none: no group). The open journal only gets the group in
// its header and its change mark; any other journal is rewritten under its lock (another
// computer's lock refuses the move), with the daily backup copy and the atomic write. The list
// entry changes only when the move succeeded.
MoveOutcome MoveLoggToCategory(JournalList& list, int loggIndex, const std::optional<QString>& groupName,
                               const CategoryTable& groups, const MoveContext& context);

} // namespace resbok
