#include "support/build_paths.h"

namespace resbok::test {

QString BinaryDir()
{
    return QStringLiteral(RESBOK_BINARY_DIR);
}

} // namespace resbok::test
