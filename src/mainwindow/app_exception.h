#pragma once
// The application-wide exception handler. No exception may leave a Qt slot, event handler or
// timer tick: each runs its work inside Guarded, which hands anything thrown to the handler the
// main window installs (TForm1::AppException). Without one, the exception is logged.

#include <QString>

#include <exception>
#include <functional>

namespace resbok {

namespace server {
class TCertGuard;
}

using AppExceptionHandler = std::function<void(std::exception_ptr)>;

// Installs the handler; returns the previous one.
AppExceptionHandler SetAppExceptionHandler(AppExceptionHandler handler);
// Hands an exception to the installed handler. Never throws.
void HandleAppException(std::exception_ptr error) noexcept;

// Runs fn; whatever it throws goes to the application's exception handler.
template <typename Fn>
void Guarded(Fn&& fn) noexcept
{
    try {
        fn();
    } catch (...) {
        HandleAppException(std::current_exception());
    }
}

// The text the handler shows: the certificate message when the failure is a refused server
// certificate, else the server-failure message built from the exception (an unexpected
// exception gets the general message with its technical paragraph).
QString AppExceptionMessage(std::exception_ptr error, const server::TCertGuard& guard);

} // namespace resbok
