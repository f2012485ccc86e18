#pragma once
// A stand-in for one of the desktop's helpers (xdg-open, xdg-mime): a shell script of that name
// put first on PATH for the object's lifetime. A script can wait for the gate file, so the test,
// not a clock, decides when a slow helper answers (kWaitForGate, then release()).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace resbok::test {

// Shell lines: note that the helper runs (the file "started"), then wait until the gate is open
// (or the helper's folder is gone, so that no script outlives its test).
inline const QByteArray kWaitForGate = "dir=$(dirname \"$0\")\n"
                                       "touch \"$dir/started\"\n"
                                       "while [ ! -e \"$dir/gate\" ] && [ -d \"$dir\" ]; do sleep 0.02; done\n";

class FakeDesktopHelper {
public:
    FakeDesktopHelper(const QString& name, const QByteArray& script) : path_(qgetenv("PATH"))
    {
        QFile file(dir_.filePath(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n" + script + "\n");
            file.close();
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", dir_.path().toLocal8Bit() + ':' + path_);
    }
    ~FakeDesktopHelper()
    {
        release();
        qputenv("PATH", path_);
    }
    FakeDesktopHelper(const FakeDesktopHelper&) = delete;
    FakeDesktopHelper& operator=(const FakeDesktopHelper&) = delete;

    QString file(const QString& name) const { return dir_.filePath(name); }
    bool started() const { return QFile::exists(file(QStringLiteral("started"))); }
    // Lets a script waiting at the gate go on.
    void release() const
    {
        QFile gate(file(QStringLiteral("gate")));
        if (gate.open(QIODevice::WriteOnly))
            gate.close();
    }

private:
    QTemporaryDir dir_;
    QByteArray path_;
};

} // namespace resbok::test
