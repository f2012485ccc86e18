/*
 * Asks the system for the host and login names and trims them with two pure string helpers, each
 * name having a second source when the first call fails; the system's own name and word size come
 * straight from Qt.
 */
#include "platform/host_info.h"

#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace resbok::platform {

QString cutAtFirstDot(const QString& hostName)
{
    const qsizetype dot = hostName.indexOf(QLatin1Char('.'));
    return dot < 0 ? hostName : hostName.left(dot);
}

QString stripDomain(const QString& user)
{
    const qsizetype slash = user.lastIndexOf(QLatin1Char('\\'));
    // Without a backslash the name passes unchanged; "AB\CD\eva" gives "eva".
    return slash < 0 ? user : user.mid(slash + 1);
}

QString computerName()
{
    // The last byte is kept from gethostname and stays zero, so even a truncated name ends.
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0);
    return cutAtFirstDot(QString::fromLocal8Bit(buf));
}

QString userName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw {};
    passwd* result = nullptr;
    // A user without an entry gives 0 with a null result, so both are tested.
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result)
        return stripDomain(QString::fromLocal8Bit(result->pw_name));
    return stripDomain(qEnvironmentVariable("USER"));
}

QString operatingSystem()
{
    return QSysInfo::prettyProductName();
}

bool sixtyFourBitSystem()
{
    // The kernel's machine name (uname), not the architecture this program was built for.
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

} // namespace resbok::platform
