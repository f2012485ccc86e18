#pragma once
// A file on a data folder that has stopped answering: while a StalledFile lives, every read()
// of that file, by any thread of the test program, waits until the stall is let go (Release or
// the destructor), as a read on a network share whose server has gone waits. Reads of every
// other file go through untouched.

#include <QString>

namespace resbok::test {

class StalledFile {
public:
    explicit StalledFile(const QString& path);
    ~StalledFile();
    StalledFile(const StalledFile&) = delete;
    StalledFile& operator=(const StalledFile&) = delete;

    // Reads waiting now, and reads that began at all while stalled.
    int Waiting() const;
    int Stalled() const;
    // The waiting reads go on, and later ones are not held.
    void Release();
};

} // namespace resbok::test
