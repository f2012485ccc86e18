/*
 * Hands out two folder paths fixed by macros at compile time.
 */
#include "support/build_paths.h"

namespace resbok::test {

QString SourceDir()
{
    return QStringLiteral(RESBOK_SOURCE_DIR);
}

QString BinaryDir()
{
    return QStringLiteral(RESBOK_BINARY_DIR);
}

} // namespace resbok::test
