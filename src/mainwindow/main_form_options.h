#pragma once
// What the program entry hands the main window: the server link's settings, the command line
// and the few things tests replace (dialogs, clock, the way the program ends).

#include "device/serial/serial_port_search.h"
#include "journal/places/places_register.h"
#include "server/http_client.h"
#include "mainwindow/version_check.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace resbok {

namespace server {
class TCertGuard;
}
namespace platform {
class TPowerMonitor;
}
class MessageDialogs;

struct MainFormOptions {
    // The main HTTP client and the REST connection. The production build leaves these as they
    // are (system trust store, the deployment's addresses, the process-wide certificate guard).
    server::HttpOptions http;
    QString webServer;                  // empty: the deployment's web root
    int restPort = 0;                   // 0: the deployment's port
    server::TCertGuard* certGuard = nullptr;  // null: the process-wide guard
    QString mapTileUrl;                 // empty: the deployment's map tile address
    QString geocoderUrl;                // empty: the deployment's geocoding service

    device::SerialLocations serial;
    QStringList arguments;              // the command line after the program's name
    QString homePath;                   // empty: the data folder from the settings
    QString settingsFile;               // empty: the user's settings store (window and grid settings)

    std::shared_ptr<MessageDialogs> dialogs;   // null: the platform's message boxes
    std::function<QDateTime()> clock;          // null: the current time
    // Ends the program without the shutdown sequence; null: leaves the event loop with code.
    std::function<void(int code)> terminate;
    // The update window, when this build has one: returns its modal result (Continue 11 and Yes 6
    // go on).
    std::function<int(const VersionVerdict&, const QString& updatePath)> updateWindow;
    // Makes the power monitor; null: one on the system bus's login manager.
    std::function<std::unique_ptr<platform::TPowerMonitor>()> powerMonitor;
    // How long the places register's waits sleep between attempts and before their windows show.
    PlacesTimings placesTimings;
    // Told when the window begins to close (true) and when it stays open after all (false): a
    // later start of the program is then told that this one is ending. Null: nothing.
    std::function<void(bool closing)> closing;
    // Tests: runs on the background save's worker before it writes (holds a save while the test
    // looks at the window); null: nothing.
    std::function<void()> beforeBackgroundSave;
    // Tests: runs on the worker that unpacks a site archive each time it has written a file
    // (holds the unpack while the test looks at the window); null: nothing.
    std::function<void(int filesWritten)> siteUnpackStep;
};

} // namespace resbok
