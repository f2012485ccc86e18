/*
 * Lowers the process's soft address space limit to its present size plus an allowance, and
 * restores the old limit on lift.
 */
#include "support/files/address_space_limit.h"

#include <QByteArray>
#include <QFile>

namespace resbok::test {

AddressSpaceLimit::AddressSpaceLimit(quint64 moreBytes)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly) || getrlimit(RLIMIT_AS, &old_) != 0)
        return;
    const QByteArray text = status.readAll();
    const qsizetype at = text.indexOf("VmSize:");
    if (at < 0)
        return;
    // For "VmSize: 2048 kB" this gives 2048, so the limit becomes 2097152 bytes plus moreBytes.
    const quint64 vmKb = text.mid(at + 7, text.indexOf('\n', at) - at - 7).trimmed().split(' ').first().toULongLong();
    rlimit tight = old_;
    tight.rlim_cur = vmKb * 1024 + moreBytes;
    set_ = setrlimit(RLIMIT_AS, &tight) == 0;
}

void AddressSpaceLimit::lift()
{
    // If setup failed, old_ may still be all zeros and must not be applied.
    if (set_)
        setrlimit(RLIMIT_AS, &old_);
    set_ = false;
}

} // namespace resbok::test
