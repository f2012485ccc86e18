#pragma once
// Puts values at fixed offsets of a fixture's bytes, the way the record layouts place them.

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>

namespace fixture {

template <typename T> void put(QByteArray& b, int off, T v)
{
    std::memcpy(b.data() + off, &v, sizeof v);  // the test machine is little-endian
}

// UTF-16 text cut to one unit less than the field, so its NUL stays.
inline void putText(QByteArray& b, int off, const QString& s, int maxUnits)
{
    const int n = std::min<int>(s.size(), maxUnits - 1);
    std::memcpy(b.data() + off, s.utf16(), n * 2);
}

} // namespace fixture
