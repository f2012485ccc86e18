#include "journal/places/places_lock.h"

#include "platform/data_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>


namespace resbok {

QString PlacesLockName(const QString& computerAndUser)
{
    return QStringLiteral("Places.") + computerAndUser + QStringLiteral(".lock");
}

PlacesLockResult TakePlacesLock(const WorkingFolder& folder, const QString& ownName, platform::HeldLockFile& hold)
{
    const QString dir = folder.GetWorkingPath();
    switch (hold.take(dir + ownName)) {
    case platform::HeldLockFile::Take::Created:
    case platform::HeldLockFile::Take::TakenOver:  // left by an instance of ours that ended
        break;
    case platform::HeldLockFile::Take::Busy:
        // Another running instance under this computer and user name holds it: it blocks as
        // any other instance's lock does (and is no stale lock to offer for removal).
        return {PlacesLockResult::Busy, ownName, QFileInfo(dir + ownName).lastModified()};
    case platform::HeldLockFile::Take::Failed:
        return {PlacesLockResult::Failed, {}, {}};
    }

    for (const QString& lock : platform::matchFilesAnyCase(dir, QStringLiteral("Places.*.lock"))) {
        if (lock == ownName)
            continue;
        hold.release();
        return {PlacesLockResult::Foreign, lock, QFileInfo(dir + lock).lastModified()};
    }
    return {PlacesLockResult::Taken, {}, {}};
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
