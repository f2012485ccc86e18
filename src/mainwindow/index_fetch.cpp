/*
 * Runs an optional hook and then the index download, sorting what either throws into one of three
 * Swedish error texts returned without a value.
 */
#include "mainwindow/index_fetch.h"

#include <mutex>
#include <new>

namespace resbok {

namespace {

std::mutex hookMutex;
std::function<void()> beforeFetch;

} // namespace

server::IndexDownload FetchIndexOnWorker(const server::ServerFiles& files)
{
    const QString failed = QStringLiteral("resbok.txt gick inte att hämta: ");
    try {
        std::function<void()> before;
        {
            std::lock_guard lock(hookMutex);
            // Copied so the hook runs unlocked; one that calls SetBeforeIndexFetch would otherwise
            // lock this non-recursive mutex twice.
            before = beforeFetch;
        }
        if (before)
            before();
        return files.FetchResbokIni();
    } catch (const std::bad_alloc&) {
        // Caught ahead of its base std::exception, which would otherwise take it.
        return {std::nullopt, failed + QStringLiteral("minnet räcker inte.")};
    } catch (const std::exception& e) {
        return {std::nullopt, failed + QStringLiteral("oväntat fel (%1).").arg(QString::fromLocal8Bit(e.what()))};
    } catch (...) {
        return {std::nullopt, failed + QStringLiteral("okänt fel.")};
    }
}

void SetBeforeIndexFetch(std::function<void()> hook)
{
    std::lock_guard lock(hookMutex);
    // A fetch that has already copied the previous hook still runs that one.
    beforeFetch = std::move(hook);
}

} // namespace resbok
