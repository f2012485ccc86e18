#pragma once
// The index file's fetch on the first show's worker. Whatever the fetch throws comes back as a
// failed download with its reason: an exception left in the worker would keep the first show
// waiting for an answer that never comes (menus off, the close refused).

#include "server/server_files.h"

#include <functional>

namespace resbok {

server::IndexDownload FetchIndexOnWorker(const server::ServerFiles& files);

// Tests: runs on the worker before each fetch (a test throws from it); empty: nothing.
void SetBeforeIndexFetch(std::function<void()> hook);

} // namespace resbok
