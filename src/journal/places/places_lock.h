#pragma once
// The places lock file "Places.<computer>.<user>.lock" in the working folder, held by one
// program instance while it reads or writes "Places.bin". Instances that share a data folder
// (other users, other computers on a network share) exclude each other only through it.

#include "journal/records/journal_file.h"

#include <QDateTime>
#include <QString>

namespace resbok {

QString PlacesLockName(const QString& computerAndUser);   // "Places.<computer>.<user>.lock"

struct PlacesLockResult {
    // Failed: a running program holds the lock under our own name. Unusable: what our lock's
    // name names cannot be a lock file (a folder, a symbolic link, a file we may not write).
    enum Kind { Taken, Foreign, Failed, Unusable } kind = Failed;
    QString foreignName;          // the first blocking lock (in name order) when Foreign
    QDateTime foreignModified;    // its modification time
    QString reason;               // Unusable: why, in Swedish
};

// Creates this instance's lock exclusively (an own lock left from an earlier step counts as
// created), then looks at every places lock of the folder: any other one blocks, and the own
// lock is removed again so that the other instance can go on. The result never depends on the
// order of the folder listing.
PlacesLockResult TakePlacesLock(const WorkingFolder& folder, const QString& ownName);
void DeletePlacesLock(const WorkingFolder& folder, const QString& ownName);

// What the user is told when the own lock's name names something that cannot be a lock file.
QString UnusablePlacesLockText(const QString& path, const QString& reason);

// A lock older than this is offered for removal: the places process holds its lock only while
// it reads or writes the register.
inline constexpr qint64 kStalePlacesLockSeconds = 120;
bool IsStalePlacesLock(const QDateTime& modified, const QDateTime& now = QDateTime::currentDateTime());

// The question put to the user before a stale lock is removed.
QString StalePlacesLockQuestion(const QString& lockName, const QDateTime& modified);

} // namespace resbok
