#pragma once
// Small helpers every benchmark program shares.

#include <QString>
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>

namespace resbok::benchdata {

// A benchmark whose fixture could not be made is skipped with the fixture's message.
inline bool skipOnError(benchmark::State& state, const QString& error)
{
    if (error.isEmpty())
        return true;
    state.SkipWithError(error.toUtf8().constData());
    return false;
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

} // namespace resbok::benchdata
