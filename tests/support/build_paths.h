#pragma once
// The build's folders, for tests that start a program built beside them.

#include <QString>

namespace resbok::test {

QString SourceDir();
QString BinaryDir();

} // namespace resbok::test
