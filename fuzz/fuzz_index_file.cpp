// The index file "resbok.txt" from the maker's web server: its lines cleaned and the keys the
// program asks for looked up.
#include "fuzz_support.h"

#include "server/server_files.h"

using namespace resbok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    server::ServerFiles files(nullptr, nullptr, QStringLiteral("https://example.invalid/"));
    if (!files.LoadResbokIniText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size))))
        return 0;
    for (const char* key : {"CURR_WIN64_VER", "MIN_WIN64_VER", "PAY_VER", "CURR_WIN64_BETA",
                            "LATEST_WIN64_VERSION"}) {
        files.GetIniString(QString::fromLatin1(key));
        files.GetIniInt(QString::fromLatin1(key));
    }
    return 0;
}
