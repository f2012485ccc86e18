/*
 * Builds the journal list from file headers in the working folder, and looks up, extends, sorts
 * and formats its entries. ReadLoggList returns them in folder order; SortLoggList then gives them
 * their order by group and name. When a chosen journal will not read, JournalList::refuse drops
 * its entry and remembers the file's stamp, and handing that record to the next ReadLoggList keeps
 * the file out until its stamp differs. A position in the list holds only until the next sort,
 * insertion or refusal, so the ID is what identifies an entry.
 */
#include "journal/journals/journal_list.h"

#include "journal/journals/journal_groups.h"
#include "journal/records/text_field.h"
#include "platform/data_folder.h"

#include <QFileInfo>

#include <algorithm>

namespace resbok {

int JournalList::indexOf(quint64 id) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].ID == id)
            return static_cast<int>(i);
    return -1;
}

RefusedJournals::Stamp RefusedJournals::stampOf(const QString& path)
{
    const QFileInfo info(path);
    // A missing file gets the default stamp with size -1, which no existing file has, so a path
    // refused while missing is let in again once the file appears.
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

void RefusedJournals::add(const QString& path)
{
    files_[path] = stampOf(path);
}

bool RefusedJournals::contains(const QString& path) const
{
    const auto it = files_.find(path);
    // The file is examined afresh on each call, while the stored stamp stays as it was until add
    // replaces it.
    return it != files_.end() && it->second == stampOf(path);
}

void JournalList::refuse(quint64 id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    // The path has to be stamped before the erase, which destroys the entry holding it.
    refused_.add(entries_[static_cast<std::size_t>(i)].Filename);
    entries_.erase(entries_.begin() + i);
}

std::vector<LoggListStruct> ReadLoggList(const WorkingFolder& folder, const ResbokFileOptions& options,
                                         const RefusedJournals* refused)
{
    std::vector<LoggListStruct> list;
    // Names are joined to this path without a separator, so it has to end with one. The joined
    // string is also the key looked up among the refused files.
    const QString dir = folder.GetWorkingPath();
    for (const QString& name : platform::matchFilesAnyCase(dir, QStringLiteral("Log_*.bin"))) {
        if (refused && refused->contains(dir + name))
            continue;  // would not read when chosen, and has not changed since
        QString error;
        const std::optional<ResbokHeaderStructVer1> header = ReadResbokHeader(dir + name, error, options);
        if (!header)
            continue;  // not a journal this program can open: left out silently
        // Choosing an entry opens the journal file of its ID: a file under another name (a copy,
        // a file whose header holds another recorder's ID) would open another journal than the
        // one chosen, or a new empty one, so it is not offered.
        if (folder.filePath(JournalFileName(header->ID_number)) != dir + name)
            continue;
        LoggListStruct e;
        e.Name = WcharToStr(header->name);
        e.RegNumber = WcharToStr(header->regplate);
        e.Category = header->Category;
        e.Filename = dir + name;
        e.ID = header->ID_number;
        list.push_back(std::move(e));
        // Comes after the checks above, so a file that is not offered gets no backup here either.
        BackupFile(folder, name, true);
    }
    return list;
}

void SortLoggList(std::vector<LoggListStruct>& list, const CategoryTable* groups)
{
    if (groups && groups->exists())
        for (LoggListStruct& e : list) {
            // Category 0 skips the lookup. Slot -1 becomes CatSort 0, which sorts first, and slot
            // 0 becomes 1.
            const int slot = e.Category == 0 ? -1 : groups->slotOf(e.Category);
            e.CatSort = slot + 1;
        }
    // QString's operator< compares UTF-16 code units: "Bil" before "bil", no locale.
    std::stable_sort(list.begin(), list.end(), [](const LoggListStruct& a, const LoggListStruct& b) {
        if (a.CatSort != b.CatSort)
            return a.CatSort < b.CatSort;
        if (a.Name != b.Name)
            return a.Name < b.Name;
        return a.ID < b.ID;
    });
}

bool AddToLoggList(JournalList& list, const WorkingFolder& folder, const QString& name, const QString& regNumber,
                   quint8 category, quint64 id, const CategoryTable* groups)
{
    if (list.indexOf(id) >= 0)
        return false;
    LoggListStruct e;
    e.Name = name;
    e.RegNumber = regNumber;
    e.Category = category;
    e.Filename = folder.GetWorkingPath() + JournalFileName(id);
    e.ID = id;
    list.entries().push_back(std::move(e));
    // Sorting can move existing entries, so an index obtained before this call has to be looked up
    // again by ID.
    SortLoggList(list.entries(), groups);
    return true;
}

QString ResbokNameForID(const JournalList& list, quint64 id)
{
    if (list.entries().empty())
        return {};
    const int i = list.indexOf(id);
    if (i >= 0)
        return list.entries()[static_cast<std::size_t>(i)].Name;
    return QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
}

QString RecorderIdText(quint64 id, quint32 model)
{
    // toUpper applies to the digits alone, so the "x" of the prefix stays lower-case.
    if (model != 0)
        return QStringLiteral("0x") + QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper();
    return QString::number(id);
}

static QString groupText(const CategoryTable* groups, int category)
{
    // Without a group table a default-constructed one answers, so the text comes from
    // CategoryToString in both cases.
    static const CategoryTable none;
    return (groups ? *groups : none).CategoryToString(category);
}

QString JournalListLine(const LoggListStruct& entry, const CategoryTable* groups)
{
    return entry.Name + QStringLiteral(", ") + entry.RegNumber + QStringLiteral(", [") + groupText(groups, entry.Category)
        + QStringLiteral("]");
}

QString JournalClipboardList(const std::vector<LoggListStruct>& list, const CategoryTable* groups)
{
    QString text;
    for (const LoggListStruct& e : list)
        text += e.Name + QLatin1Char('\t') + e.RegNumber + QLatin1Char('\t') + groupText(groups, e.Category)
            + QLatin1Char('\t') + QStringLiteral("%1").arg(e.ID, 16, 16, QLatin1Char('0')).toUpper()
            + QStringLiteral("\r\n");
    return text;
}

} // namespace resbok
