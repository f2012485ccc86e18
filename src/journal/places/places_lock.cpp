#include "journal/places/places_lock.h"

#include "platform/data_folder.h"
#include "platform/held_lock_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace resbok {

QString PlacesLockName(const QString& computerAndUser)
{
    return QStringLiteral("Places.") + computerAndUser + QStringLiteral(".lock");
}

// The own lock is held (open and locked) until DeletePlacesLock.
PlacesLockResult TakePlacesLock(const WorkingFolder& folder, const QString& ownName)
{
    const QString dir = folder.GetWorkingPath();
    QString reason;
    switch (platform::held_locks::take(dir + ownName, &reason)) {
    case platform::held_locks::Take::Created:
    case platform::held_locks::Take::Own:        // left from an earlier step
    case platform::held_locks::Take::TakenOver:  // left by an instance of ours that ended
        break;
    case platform::held_locks::Take::Busy:
        // Another running instance under this computer and user name holds it (a second copy
        // of the program by the same user): not taken, tried again at the next run as behind any
        // other instance's lock. Never offered for removal: its holder runs.
        return {PlacesLockResult::Failed, {}, {}, {}};
    case platform::held_locks::Take::Failed:
        return {PlacesLockResult::Unusable, {}, {}, reason};
    }

    for (const QString& lock : platform::matchFilesAnyCase(dir, QStringLiteral("Places.*.lock"))) {
        if (lock == ownName)
            continue;
        platform::held_locks::release(dir + ownName);
        return {PlacesLockResult::Foreign, lock, QFileInfo(dir + lock).lastModified(), {}};
    }
    return {PlacesLockResult::Taken, {}, {}, {}};
}

void DeletePlacesLock(const WorkingFolder& folder, const QString& ownName)
{
    if (!ownName.isEmpty())
        platform::held_locks::release(folder.GetWorkingPath() + ownName);
}

QString UnusablePlacesLockText(const QString& path, const QString& reason)
{
    return QStringLiteral("Platseditorns låsfil %1 kan inte användas (%2). Platsregistret kan därför varken läsas "
                          "eller sparas, och körjournalen visas utan dess platser. Ta bort eller rätta det som "
                          "finns under det namnet; platserna läses då in och ändrade platser sparas.")
        .arg(path, reason);
}

bool IsStalePlacesLock(const QDateTime& modified, const QDateTime& now)
{
    return modified.isValid() && modified.secsTo(now) > kStalePlacesLockSeconds;
}

QString StalePlacesLockQuestion(const QString& lockName, const QDateTime& modified)
{
    // "Places.<computer>.<user>.lock" -> "<computer>.<user>"
    QString holder = lockName;
    if (holder.startsWith(QStringLiteral("Places."), Qt::CaseInsensitive))
        holder.remove(0, 7);
    if (holder.endsWith(QStringLiteral(".lock"), Qt::CaseInsensitive))
        holder.chop(5);
    const QLocale locale;
    return QStringLiteral("Platseditordatabasen har varit låst av %1 sedan %2.\n"
                          "Om programmet inte längre körs där kan låset tas bort.\n\n"
                          "Ta bort låset?")
        .arg(holder, locale.toString(modified, QLocale::ShortFormat));
}

} // namespace resbok
