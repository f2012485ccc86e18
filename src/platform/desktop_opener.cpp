#include "platform/desktop_opener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSet>

#include <memory>
#include <utility>

namespace resbok::platform {

namespace {

// The helpers still running. Each process object stays until its helper ends: deleting it would
// end the helper (and with xdg-open the program it started), so one still running when the
// program ends is left to run on, and stays reachable here.
QSet<QProcess*>& running()
{
    static auto* set = new QSet<QProcess*>;
    return *set;
}

// The most of a helper's answer that is kept: xdg-mime answers with one short line.
constexpr qsizetype kMaxAnswer = 4096;

// What a helper wrote that is kept: its first line, as long as that line ends within
// kMaxAnswer bytes. Whatever comes after it is read and dropped as it arrives, so a helper that
// prints without end takes no memory and is not stopped by a full pipe.
class FirstLine {
public:
    void take(const QByteArray& piece)
    {
        if (done_)
            return;
        const qsizetype end = piece.indexOf('\n');
        const QByteArrayView part = end < 0 ? QByteArrayView(piece) : QByteArrayView(piece).first(end);
        if (line_.size() + part.size() > kMaxAnswer) {
            line_.clear();   // no answer a helper gives
            done_ = true;
            return;
        }
        line_ += part;
        done_ = end >= 0;
    }
    // The line, also when the helper ended without its newline; empty when it was too long.
    QByteArray line() const { return line_; }

private:
    QByteArray line_;
    bool done_ = false;
};

enum class Output { Discard, KeepFirstLine };

// Runs a desktop helper without waiting for it. ended gets whether it ran and exited with 0, and
// the first line it wrote (with Output::KeepFirstLine), on context's thread once it has ended or
// could not be started.
void runHelper(const QString& program, const QStringList& arguments, Output keep, QObject* context,
               std::function<void(bool ok, const QByteArray& output)> ended)
{
    const QPointer<QObject> receiver(context ? context : QCoreApplication::instance());
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto output = std::make_shared<FirstLine>();
    if (keep == Output::Discard) {
        process->setStandardOutputFile(QProcess::nullDevice());
    } else {
        QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                         [process, output] { output->take(process->readAllStandardOutput()); });
    }
    running().insert(process);
    // Each ending is met once, whichever signal brings it, and told through the receiver's event
    // queue: never from inside the call that started the helper, and not at all once it is gone.
    auto end = [process, receiver, output, ended = std::move(ended)](bool ok) {
        if (!running().remove(process))
            return;
        if (ok)
            output->take(process->readAllStandardOutput());
        const QByteArray answer = ok ? output->line() : QByteArray();
        process->deleteLater();
        if (receiver)
            QMetaObject::invokeMethod(receiver, [ended, ok, answer] { ended(ok, answer); }, Qt::QueuedConnection);
    };
    QObject::connect(process, &QProcess::finished, process, [end](int code, QProcess::ExitStatus status) {
        end(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(false);
    });
    process->start();
}

} // namespace

void SystemDesktopOpener::Open(const QUrl& url, QObject* context, Opened done)
{
    if (!url.isValid()) {
        QMetaObject::invokeMethod(
            context ? context : QCoreApplication::instance(), [done = std::move(done)] { done(false); },
            Qt::QueuedConnection);
        return;
    }
    // What xdg-open prints goes nowhere; its exit is the verdict.
    runHelper(QStringLiteral("xdg-open"), {url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)},
              Output::Discard, context, [done = std::move(done)](bool ok, const QByteArray&) { done(ok); });
}

void SystemDesktopOpener::QueryDefaultHandler(const QString& mimeType, QObject* context, Handler done)
{
    runHelper(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType},
              Output::KeepFirstLine, context, [done = std::move(done)](bool ok, const QByteArray& output) {
                  done(ok ? QString::fromUtf8(output).trimmed() : QString());
              });
}

QString OpenFailedText(const QUrl& url)
{
    if (url.isLocalFile()) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            return QStringLiteral("Mappen %1 kunde inte öppnas: ingen filhanterare hittades.").arg(path);
        const QString suffix = info.suffix().toLower();
        const QString kind = suffix.isEmpty() ? QStringLiteral("den här filtypen")
                                              : QStringLiteral("%1-filer").arg(suffix);
        return QStringLiteral("Filen kunde inte öppnas: inget program för %1 är installerat.\n"
                              "Filen är sparad här:\n%2")
            .arg(kind, path);
    }
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("Kunde inte skriva ett e-postmeddelande till %1: inget e-postprogram hittades.")
            .arg(url.path());
    return QStringLiteral("Kunde inte öppna %1: ingen webbläsare hittades.").arg(url.toString());
}

void OpenOrTell(const QUrl& url, QObject* context, std::function<void(const QString& failure)> tell)
{
    Desktop().Open(url, context, [url, tell = std::move(tell)](bool opened) {
        if (!opened && tell)
            tell(OpenFailedText(url));
    });
}

namespace {

DesktopOpener* replaced = nullptr;

} // namespace

DesktopOpener& Desktop()
{
    static SystemDesktopOpener system;
    return replaced ? *replaced : system;
}

DesktopOpener* SetDesktop(DesktopOpener* opener)
{
    return std::exchange(replaced, opener);
}

} // namespace resbok::platform
