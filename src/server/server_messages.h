#pragma once
// The Swedish explanations of a failed server call: a server message chosen by HTTP status or
// failure kind, and a certificate message naming the proxy or security program that most
// likely replaced the maker's certificate. Both end with a technical paragraph for support.

#include <QString>

#include <exception>

namespace resbok::server {

class TCertGuard;

// The status after the first "HTTP/" and blank in text; 0 when there is none.
int HttpStatusFromText(const QString& text);

// The class name the technical paragraph shows for an exception.
QString ExceptionClassName(const std::exception& e);
QString ExceptionMessage(const std::exception& e);

QString ServerErrorMessage(const std::exception& e);

// For the most recent rejection of the given guard; the process-wide guard and the
// deployment's domain by default.
QString CertificateErrorMessage(const TCertGuard& guard, const QString& domain);
QString CertificateErrorMessage();

} // namespace resbok::server
