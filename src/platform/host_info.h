#pragma once
// Who and where the program runs: names used in lock files and the connection log.

#include <QString>

namespace resbok::platform {

// The host name cut at its first dot ("kontor.example.se" -> "kontor").
QString computerName();
// The login name; anything up to a last backslash (a Windows domain) is removed.
QString userName();
// A readable name of the operating system ("Debian GNU/Linux 12 (bookworm)").
QString operatingSystem();
// The running kernel is 64-bit (x86_64, aarch64, ...), whatever this program was built for.
bool sixtyFourBitSystem();

// Pure helpers behind the two names, for tests.
QString cutAtFirstDot(const QString& hostName);
QString stripDomain(const QString& user);

} // namespace resbok::platform
