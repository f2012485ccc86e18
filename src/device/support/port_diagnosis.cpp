/*
 * Explains in Swedish lines why the recorder's port can or can't be used, stopping early when
 * there is no port to examine further.
 */
#include "device/support/port_diagnosis.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace resbok::device {

QStringList PortDiagnosis(const SerialLocations& where)
{
    QStringList lines;
    const FoundPort port = findRecorderPort(where);
    // Asked before port.found(), because a recorder without a tty would otherwise be reported as
    // not found on USB.
    if (!recorderDriverOk(where)) {
        lines << QStringLiteral("Enheten är ansluten men ingen serieport har skapats för den (drivrutinen tog inte enheten).");
        return lines;
    }
    if (!port.found()) {
        lines << QStringLiteral("Ingen enhet hittades på USB.");
        return lines;
    }
    lines << QStringLiteral("Enhetens port: ") + port.path + (port.ftdi ? QStringLiteral(" (FTDI)") : QString());
    // access() takes the path in the file system's encoding and tests the real user's rights
    // without opening the port.
    const QByteArray native = QFile::encodeName(port.path);
    if (!QFileInfo::exists(port.path))
        lines << QStringLiteral("Porten finns inte under ") + where.devRoot;
    else if (::access(native.constData(), R_OK | W_OK) == 0)
        lines << QStringLiteral("Användaren har behörighet att öppna porten.");
    else
        lines << QStringLiteral("Användaren saknar behörighet att öppna porten. Lägg till användaren i gruppen "
                                "dialout och logga in på nytt.");
    return lines;
}

} // namespace resbok::device
