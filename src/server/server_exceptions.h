#pragma once
// The exceptions of the server link. Each kind has a fixed class name, which the server messages
// show to support in their technical paragraph.

#include <QString>

#include <stdexcept>

namespace resbok::server {

class ServerException : public std::runtime_error {
public:
    explicit ServerException(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    virtual const char* className() const = 0;
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The transfer failed: no connection, a refused certificate, a timeout, an answer over its size cap.
class ENetException : public ServerException {
public:
    using ServerException::ServerException;
    const char* className() const override { return "ENetException"; }
};

// The TLS handshake was stopped because the server's certificate was refused.
class ECertificateRejected : public ENetException {
public:
    using ENetException::ENetException;
    const char* className() const override { return "ECertificateRejected"; }
};

// The REST interface answered with an HTTP error status.
class TDSRestProtocolException : public ServerException {
public:
    TDSRestProtocolException(int status, const QString& message) : ServerException(message), status_(status) {}
    const char* className() const override { return "TDSRestProtocolException"; }
    int Status() const { return status_; }

private:
    int status_;
};

// The REST interface answered with success but not with the agreed JSON result.
class EServerAnswerException : public ServerException {
public:
    using ServerException::ServerException;
    const char* className() const override { return "EServerAnswerException"; }
};

} // namespace resbok::server
