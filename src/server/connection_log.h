#pragma once
// The one log line per recorder connection that the program sends to the maker's server.

#include <QString>

namespace resbok::server {

class RestConnection;

// Sends {"log": text} through the REST method Log. Nothing may come of a failed log line: every
// failure is swallowed and answered with false.
bool PostConnectionLog(const RestConnection& rest, const QString& text);

} // namespace resbok::server
