#pragma once
// A full disk for the files under one folder: writes there take what room is left, then fail
// with ENOSPC, as the kernel does when a file system fills up. Every writer in the test program
// meets it (the program's own code and the framework's file classes alike); writes anywhere else
// go through untouched.

#include <QString>

namespace resbok::test {

class FullDisk {
public:
    // roomBytes: what all writes under folder together may still take.
    FullDisk(const QString& folder, long long roomBytes);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};

} // namespace resbok::test
