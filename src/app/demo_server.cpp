#include "demo_server.h"

#include "deploy/deployment.h"

#include <QUrl>

namespace resbok {

bool UseDemoServer(MainFormOptions& options)
{
    const QString ca = qEnvironmentVariable("RESBOK_DEMO_CA_FILE");
    // Gives 0 when the variable is unset or not a number, which the range check below refuses.
    const int port = qEnvironmentVariableIntValue("RESBOK_DEMO_SERVER_PORT");
    if (ca.isEmpty() || port <= 0 || port > 65535)
        return false;

    const deploy::Deployment& d = deploy::deployment();
    const QString webHost = QUrl(QString::fromLatin1(d.webServer)).host();
    const QString restHost = QString::fromLatin1(d.restHost);
    options.http.caFile = ca;
    for (const QString& host : {webHost, restHost}) {
        // The form is host:port:address, so the entry holds for this port only. The contains test
        // keeps hosts that share a name from being listed twice.
        const QByteArray entry = host.toLatin1() + ':' + QByteArray::number(port) + ":127.0.0.1";
        if (!options.http.resolve.contains(entry))
            options.http.resolve << entry;
    }
    options.webServer = QStringLiteral("https://%1:%2/").arg(webHost).arg(port);
    // The stand-in serves the map tiles too, on the same port.
    const QString tiles = QString::fromLatin1(d.mapTileUrl);
    const QString tileHost = QUrl(tiles).host();
    if (!tileHost.isEmpty()) {
        const QByteArray entry = tileHost.toLatin1() + ':' + QByteArray::number(port) + ":127.0.0.1";
        if (!options.http.resolve.contains(entry))
            options.http.resolve << entry;
        // The pattern takes in the slash after the host, so only the host part changes; a URL that
        // already names a port does not match and stays as it is.
        options.mapTileUrl = QString(tiles).replace(QStringLiteral("://%1/").arg(tileHost),
                                                    QStringLiteral("://%1:%2/").arg(tileHost).arg(port));
    }
    // And the geocoding service, on its own host.
    const QString geocoder = QString::fromLatin1(d.geocoderBase);
    const QString geocoderHost = QUrl(geocoder).host();
    if (!geocoderHost.isEmpty()) {
        const QByteArray entry = geocoderHost.toLatin1() + ':' + QByteArray::number(port) + ":127.0.0.1";
        if (!options.http.resolve.contains(entry))
            options.http.resolve << entry;
        options.geocoderUrl = QString(geocoder).replace(QStringLiteral("://%1/").arg(geocoderHost),
                                                        QStringLiteral("://%1:%2/").arg(geocoderHost).arg(port));
    }
    options.restPort = port;
    return true;
}

bool UseDemoRecorder(MainFormOptions& options)
{
    const QString sysfs = qEnvironmentVariable("RESBOK_DEMO_SYSFS_ROOT");
    const QString dev = qEnvironmentVariable("RESBOK_DEMO_DEV_ROOT");
    if (sysfs.isEmpty() || dev.isEmpty())
        return false;
    options.serial.sysfsRoot = sysfs;
    options.serial.devRoot = dev;
    return true;
}

} // namespace resbok
