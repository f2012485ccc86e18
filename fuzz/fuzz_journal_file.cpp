// The journal file: read and checked as the program opens it, then its records decoded.
// The first byte picks how the rest reaches the reader: 0 as the file itself (plain data or a
// ZIP archive as it stands), 1 as the "ResbokData.bin" entry of an archive, 2 as an archive that
// also holds a "WorkDays.bin" entry (its 168 bytes come first).
#include "fuzz_support.h"

#include "journal/records/journal_file.h"
#include "journal/records/work_days_struct.h"

using namespace resbok;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.take<std::uint8_t>() % 3;
    QByteArray file;
    if (mode == 0) {
        file = in.rest();
    } else if (mode == 1) {
        file = fuzz::zipped({{QStringLiteral("ResbokData.bin"), in.rest()}});
    } else {
        QByteArray work = in.takeBytes(kWorkDaysSize);
        file = fuzz::zipped({{QStringLiteral("ResbokData.bin"), in.rest()}, {QStringLiteral("WorkDays.bin"), work}});
    }
    const QString path = fuzz::scratchFile(file, QStringLiteral("Log_0123456789ABCDEF.bin"));

    QString error;
    ResbokFileOptions options;
    options.now = 46000; // a fixed clock: the same input always takes the same path
    std::optional<ResbokFileStream> stream = IsOkResbokFile(path, error, options);
    if (!stream)
        return 0;
    std::vector<ResbokStruct> records;
    LoadResbokStruct(std::move(*stream), records, nullptr, true);
    return 0;
}
