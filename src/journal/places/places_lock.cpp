#include "journal/places/places_lock.h"

#include "platform/data_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace resbok {

QString PlacesLockName(const QString& computerAndUser)
{
    return QStringLiteral("Places.") + computerAndUser + QStringLiteral(".lock");
}

PlacesLockResult TakePlacesLock(const WorkingFolder& folder, const QString& ownName)
{
    const QString dir = folder.GetWorkingPath();
    const QByteArray native = QFile::encodeName(dir + ownName);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        return {PlacesLockResult::Failed, {}, {}};

    for (const QString& lock : platform::matchFilesAnyCase(dir, QStringLiteral("Places.*.lock"))) {
        if (lock == ownName)
            continue;
        QFile::remove(dir + ownName);
        return {PlacesLockResult::Foreign, lock, QFileInfo(dir + lock).lastModified()};
    }
    return {PlacesLockResult::Taken, {}, {}};
}

void DeletePlacesLock(const WorkingFolder& folder, const QString& ownName)
{
    if (!ownName.isEmpty())
        QFile::remove(folder.GetWorkingPath() + ownName);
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
