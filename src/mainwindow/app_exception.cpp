#include "mainwindow/app_exception.h"

#include "server/cert_guard.h"
#include "server/server_exceptions.h"
#include "server/server_messages.h"

#include <QtGlobal>

#include <mutex>
#include <stdexcept>

namespace resbok {

namespace {

std::mutex handlerLock;
AppExceptionHandler& installed()
{
    static AppExceptionHandler handler;
    return handler;
}

} // namespace

AppExceptionHandler SetAppExceptionHandler(AppExceptionHandler handler)
{
    std::lock_guard hold(handlerLock);
    std::swap(installed(), handler);
    return handler;
}

void HandleAppException(std::exception_ptr error) noexcept
{
    try {
        AppExceptionHandler handler;
        {
            std::lock_guard hold(handlerLock);
            handler = installed();
        }
        if (handler) {
            handler(error);
            return;
        }
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Unhandled exception: %s", e.what());
    } catch (...) {
        qWarning("Unhandled exception of unknown type");
    }
}

QString AppExceptionMessage(std::exception_ptr error, const server::TCertGuard& guard)
{
    try {
        std::rethrow_exception(error);
    } catch (const server::ECertificateRejected& e) {
        // The guard keeps its last report for the whole run, so only a refused certificate
        // itself asks for the certificate message; any later failure is explained as what it is.
        if (!guard.LastError().isEmpty())
            return server::CertificateErrorMessage(guard, guard.pins().domain);
        return server::ServerErrorMessage(e);
    } catch (const std::exception& e) {
        return server::ServerErrorMessage(e);
    } catch (...) {
        return server::ServerErrorMessage(std::runtime_error("unknown exception"));
    }
}

} // namespace resbok
