/*
 * Keeps the named groups that journals can belong to and stores them as text lines in which the
 * line number is the group number. LoadCategory turns the file's bytes into slots through
 * DecodeCategoryFile and hands them to CategoryTable; adding and deleting change only memory until
 * SaveCategory writes the encoded table. Journals refer to a group by number, so sorting the slots
 * by name does not affect membership. MoveLoggToCategory sets that number, in the open journal's
 * state or by rewriting another journal's file. An absent table differs from an empty one: while
 * absent, it can be neither changed nor saved.
 */
#include "journal/journals/journal_groups.h"

#include "journal/journals/journal_list.h"
#include "journal/records/text_field.h"
#include "platform/atomic_file.h"
#include "platform/bounded_file.h"
#include "platform/win1252.h"

#include <QFileInfo>

#include <algorithm>

namespace resbok {

namespace {

// Covers the space, tab, line breaks and the other codes below 32. A no-break space (160) is kept
// as part of the name.
bool isTrimmed(QChar c)
{
    return c.unicode() <= 32;
}

} // namespace

// Moves an index in from each end. For "  Bil " b stops at 2 and e at 5, giving "Bil"; for a name
// of blanks only, b meets e and the result is empty.
QString TrimCategoryName(const QString& name)
{
    qsizetype b = 0, e = name.size();
    while (b < e && isTrimmed(name[b]))
        ++b;
    while (e > b && isTrimmed(name[e - 1]))
        --e;
    return name.mid(b, e - b);
}

bool IsValidCategoryName(const QString& trimmed)
{
    // The limit is 1,048,576 / 256 - 2 = 4094 characters. At one byte each plus CR LF, 256 such
    // lines come to exactly the largest file LoadCategory accepts.
    if (trimmed.isEmpty() || trimmed.size() > kCategoryNameMaxLength)
        return false;
    // A line break inside a name would split its line in two and move the groups after it to other
    // numbers.
    for (QChar c : trimmed)
        if (c.category() == QChar::Other_Control)
            return false;
    // Characters the code page cannot hold would come back as '?' under another name.
    return platform::win1252::decode(platform::win1252::encode(trimmed)) == trimmed;
}

QStringList CategoryTable::names() const
{
    QStringList out;
    if (slots_)
        for (const CategoryListStruct& s : *slots_)
            if (s.InUse)
                out << s.Name;
    return out;
}

// The comparison is exact, so "Bil" and "bil" are two groups. The pointer leads into the slot
// array, where a later add, delete or assign can put another group in the same place.
const CategoryListStruct* CategoryTable::find(const QString& name) const
{
    if (slots_)
        for (const CategoryListStruct& s : *slots_)
            if (s.InUse && s.Name == name)
                return &s;
    return nullptr;
}

int CategoryTable::slotOf(quint8 category) const
{
    // The InUse test matters for 0: free slots hold Category 0, and without it a journal with no
    // group would be given the position of a free slot.
    if (slots_)
        for (int i = 0; i < kCategorySlots; ++i)
            if ((*slots_)[i].InUse && (*slots_)[i].Category == category)
                return i;
    return -1;
}

// The slots may come in any order; sorting here sets up the name order that the rest of the class
// and the journal list work with.
void CategoryTable::assign(std::array<CategoryListStruct, kCategorySlots> slots)
{
    slots_ = std::move(slots);
    used_ = std::any_of(slots_->begin(), slots_->end(), [](const CategoryListStruct& s) { return s.InUse; });
    SortCategories();
}

void CategoryTable::SortCategories()
{
    // Names are unique among groups and free slots are all alike, so any sort gives one order.
    std::sort(slots_->begin(), slots_->end(),
              [](const CategoryListStruct& a, const CategoryListStruct& b) { return a.Name < b.Name; });
}

// Each refusal returns before anything is changed, so false means the table is as it was. The new
// group exists only in memory until SaveCategory runs.
bool CategoryTable::AddCategory(const QString& name)
{
    if (!slots_)
        return false;
    const QString trimmed = TrimCategoryName(name);
    if (!IsValidCategoryName(trimmed) || find(trimmed))
        return false;
    // Looks for the lowest unused number: with 1, 2 and 4 taken, the new group gets 3. The bound
    // is tested before the cast because 256 would wrap to 0 in a quint8, and 0 means no group. So
    // 255 groups are the most there can be.
    int number = 1;
    while (number < kCategorySlots && slotOf(static_cast<quint8>(number)) >= 0)
        ++number;
    if (number >= kCategorySlots)
        return false;
    // One slot more than there are numbers, so a free number also means a free slot.
    for (CategoryListStruct& s : *slots_)
        if (!s.InUse) {
            s = {trimmed, static_cast<quint8>(number), true};
            break;
        }
    used_ = true;
    SortCategories();
    return true;
}

bool CategoryTable::DeleteCategory(const QString& name, const std::vector<LoggListStruct>& journals)
{
    if (!slots_)
        return false;
    auto slot = std::find_if(slots_->begin(), slots_->end(),
                             [&](const CategoryListStruct& s) { return s.InUse && s.Name == name; });
    if (slot == slots_->end())
        return false;
    // The number becomes free for the next AddCategory. A journal still carrying it would silently
    // turn up in that new, unrelated group.
    for (const LoggListStruct& j : journals)
        if (j.Category == slot->Category)
            return false;
    *slot = {};
    // The emptied slot has an empty name and has to move to the front with the other free ones.
    // After this the iterator no longer marks the deleted group.
    SortCategories();
    return true;
}

QString CategoryTable::CategoryToString(int category) const
{
    if (category == 0 || !slots_)
        return QStringLiteral("Ogrupperad");
    for (const CategoryListStruct& s : *slots_)
        if (s.InUse && s.Category == category)
            return s.Name;
    return QStringLiteral("Ogiltig grupp");
}

QByteArray CategoryTable::encode() const
{
    QByteArray out;
    // Goes by number, not by slot, because the slots are sorted by name while the reader takes the
    // number from the line. With "Bil" as 1 and "Arbete" as 3, the output is "Bil", an empty line,
    // "Arbete" and 253 empty lines: 9 bytes of names and 512 of line breaks.
    for (int n = 1; n <= kCategorySlots; ++n) {
        if (slots_)
            for (const CategoryListStruct& s : *slots_)
                if (s.InUse && s.Category == n) {
                    out += platform::win1252::encode(s.Name);
                    break;
                }
        // Written for unused numbers as well; leaving one out would shift each later group down by
        // one.
        out += "\r\n";
    }
    return out;
}

// First cuts the text into lines, then checks their number, then gives out group numbers. A single
// bad line refuses the whole file, so a damaged table is never taken in part.
std::optional<std::array<CategoryListStruct, kCategorySlots>> DecodeCategoryFile(const QByteArray& bytes,
                                                                                 QString* fault)
{
    const auto notATable = [fault](const QString& why) {
        if (fault)
            *fault = why;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return notATable(QStringLiteral("Filen är tom"));
    // Lines end in CR LF, LF or CR; a break at the very end starts no further line.
    QStringList lines;
    const QString text = platform::win1252::decode(bytes);
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << line;
            line.clear();
            // Takes CR LF as one break. Counted as two, it would add an empty line after each
            // name, and group 2 would come back as group 3.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c != QLatin1Char('\t') && c.category() == QChar::Other_Control) {
            // Zero bytes, other control codes and the code page's unused bytes: binary data or
            // text in another encoding, whose "names" would replace the groups.
            return notATable(QStringLiteral("Filen innehåller styrtecken (rad %1) och är ingen grupptabell")
                                 .arg(lines.size() + 1));
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines << line;
    while (lines.size() > kCategorySlots && TrimCategoryName(lines.back()).isEmpty())
        lines.removeLast();
    if (lines.size() > kCategorySlots)
        return notATable(QStringLiteral("Filen har %1 rader, en grupptabell har högst %2").arg(lines.size()).arg(kCategorySlots));
    std::array<CategoryListStruct, kCategorySlots> slots {};
    std::size_t next = 0;
    for (int n = 1; n <= lines.size(); ++n) {
        const QString name = TrimCategoryName(lines[n - 1]);
        if (name.isEmpty() || n >= kCategorySlots)
            continue;
        // A longer name than the program gives a group would be saved past the size it reads
        // (lines saved with CR LF grow, too): the table would be refused at the next start.
        if (name.size() > kCategoryNameMaxLength)
            return notATable(QStringLiteral("Rad %1 har ett namn på %2 tecken, ett gruppnamn har högst %3")
                                 .arg(n)
                                 .arg(name.size())
                                 .arg(kCategoryNameMaxLength));
        slots[next++] = {name, static_cast<quint8>(n), true};
    }
    return slots;
}

CategoryLoad LoadCategory(CategoryTable& table, const WorkingFolder& folder)
{
    const QString path = folder.filePath(QString::fromLatin1(kCategoryFile));
    // A missing file is the normal state before any group is made: the table exists but is empty,
    // so groups can be added and saved.
    if (!QFileInfo::exists(path)) {
        table.assign({});
        return {};
    }
    // Cleared before the read, so both failures below leave no table. SaveCategory then writes
    // nothing, and the file that could not be read stays for the user to rescue.
    table.reset();
    const auto unreadable = [&path](const QString& why) {
        return CategoryLoad {false, QStringLiteral("Filen ") + path + QStringLiteral(" kunde inte läsas: ") + why};
    };
    const platform::BoundedRead read = platform::ReadRegularFile(path, kCategoryFileMaxBytes);
    if (!read)
        return unreadable(read.error);
    QString fault;
    std::optional<std::array<CategoryListStruct, kCategorySlots>> slots = DecodeCategoryFile(read.bytes, &fault);
    if (!slots)
        return unreadable(fault);
    table.assign(std::move(*slots));
    // Comes only after the bytes were decoded, so a damaged file is not copied as a backup.
    BackupFile(folder, QString::fromLatin1(kCategoryFile), true);
    return {};
}

SaveOutcome SaveCategory(const CategoryTable& table, const WorkingFolder& folder)
{
    if (!table.exists())
        return {SaveResult::Unchanged, {}};
    const QString name = QString::fromLatin1(kCategoryFile);
    const QByteArray bytes = table.encode();
    // Never a file the next start would refuse; the one there stays.
    if (bytes.size() > kCategoryFileMaxBytes)
        return {SaveResult::Failed, QStringLiteral("Grupptabellen blir för stor (%1 byte, högst %2)")
                                        .arg(bytes.size())
                                        .arg(kCategoryFileMaxBytes)};
    // Must come before the write, while the old table is still under this name.
    BackupFile(folder, name, false);
    const QString path = folder.filePath(name);
    const platform::WriteResult written =
        platform::writeFileAtomically(path, bytes, platform::withSuffixReplaced(path, QStringLiteral(".bak")));
    if (!written)
        return {SaveResult::Failed, written.error};
    return {SaveResult::Written, {}};
}

// Checks the index, the table and the group name before any lock or file is touched. The open
// journal is then handled in memory, and any other through lock, read, backup and rewrite. The
// list entry is set last in both cases.
MoveOutcome MoveLoggToCategory(JournalList& list, int loggIndex, const std::optional<QString>& groupName,
                               const CategoryTable& groups, const MoveContext& context)
{
    if (loggIndex < 0 || loggIndex >= list.NumLoggList())
        return {MoveOutcome::Unreadable, {}};
    // Without the table (Category.dat unreadable) no group is known, not even "none".
    if (!groups.exists())
        return {MoveOutcome::NoSuchGroup, {}};
    // 0 is the number for no group and stays when no name is given.
    quint8 number = 0;
    if (groupName) {
        const CategoryListStruct* group = groups.find(*groupName);
        if (!group)
            return {MoveOutcome::NoSuchGroup, {}};
        number = group->Category;
    }
    LoggListStruct& entry = list.entries()[static_cast<std::size_t>(loggIndex)];

    JournalState* open = context.open;
    // An ActiveUnit of 0 is not matched, even to an entry whose ID is 0. For the open journal
    // nothing is written here: the mark leaves it to the next save, and writing the file now would
    // bypass the changes still in memory.
    if (open && open->ActiveUnit != 0 && open->ActiveUnit == entry.ID) {
        open->lhs.Category = number;
        open->MustSaveResbokData = true;
        entry.Category = number;
        return {};
    }

    // Another journal: rewritten only while no other computer has it open.
    const WorkingFolder& folder = *context.folder;
    const LockCheck lock = AcquireJournalLock(folder, entry.ID, context.computerAndUser);
    if (lock.kind == LockCheck::Foreign)
        return {MoveOutcome::Locked, lock.foreignName};
    if (lock.kind == LockCheck::Failed)
        return {MoveOutcome::WriteFailed, QStringLiteral("Kan ej skapa låsfilen: ") + lock.reason};
    // The destructor gives up the lock on each return below, success included. The name is empty
    // when our lock was there before, so a lock this call did not take is left in place. The
    // folder is held by reference and has to outlive this object.
    struct Release {
        const WorkingFolder& folder;
        QString name;
        ~Release()
        {
            if (!name.isEmpty())
                DeleteLogLock(folder, name);
        }
    } release {folder, lock.kind == LockCheck::Created ? LogLockName(entry.ID, context.computerAndUser) : QString()};

    // A copy, so the setting changed on the next line does not reach the caller's context.
    ResbokFileOptions options = context.fileOptions;
    options.categoriesInUse = true;  // the group is being set; nothing read is dropped
    QString error;
    std::optional<ResbokFileStream> stream = IsOkResbokFile(entry.Filename, error, options);
    if (!stream)
        return {MoveOutcome::Unreadable, error};
    // Header and working hours are copied out now, because the stream is moved away when the trips
    // are loaded.
    const ResbokHeaderStructVer1 read = stream->header;
    const std::optional<WorkDaysStruct> workDays = stream->workDays;
    std::vector<ResbokStruct> records;
    LoadResbokStruct(std::move(*stream), records, nullptr, true);
    ResbokHeaderStructVer1 header = BuildSaveHeader(read, read.ID_number, records.size(), WcharToStr(read.name), std::nullopt);
    // Set after the header is built from the one just read, so the old group number cannot end up
    // in the file.
    header.Category = number;

    const QString fileName = QFileInfo(entry.Filename).fileName();
    BackupFile(folder, fileName, false);
    // The working hours read from the file are passed back in, since a rewrite without them would
    // lose them. The replaced file is kept as .bak.
    const SaveOutcome saved = WriteResbokArchiveFile(entry.Filename, header, records, workDays ? &*workDays : nullptr,
                                                     platform::withSuffixReplaced(entry.Filename, QStringLiteral(".bak")));
    if (saved.result == SaveResult::Failed)
        return {MoveOutcome::WriteFailed, saved.error};
    // Reached only after the write, so after a failure the list still shows the group the file
    // holds.
    entry.Category = number;
    return {};
}

} // namespace resbok
