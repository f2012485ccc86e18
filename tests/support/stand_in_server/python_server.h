#pragma once
// A stand-in server written in Python, run as a child process: started with its script and
// arguments, it prints "READY <port>" once it listens and ends when its standard input closes.

#include <QByteArray>
#include <QList>
#include <QString>

namespace resbok::test {

class PythonServer {
public:
    PythonServer() = default;
    ~PythonServer();
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    // Starts `python3 <script> <arguments>` and waits up to timeoutMs for its READY line. Returns
    // the port it listens on, or 0 with error() set (the server is stopped then).
    int start(const QByteArray& script, const QList<QByteArray>& arguments, int timeoutMs);
    // Closes its input and waits up to 5 s for it to end, then kills it.
    void stop();

    QString error() const { return error_; }

private:
    int pid_ = 0;       // the server process while it runs
    int input_ = -1;    // its standard input: closing it ends the server
    int output_ = -1;   // its standard output
    QString error_;
};

} // namespace resbok::test
