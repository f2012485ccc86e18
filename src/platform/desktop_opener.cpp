#include "platform/desktop_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <QSet>

#include <mutex>
#include <utility>

namespace resbok::platform {

namespace {

// How long xdg-open may take to refuse; a program it started may run much longer.
constexpr int kVerdictMs = 2000;

// The xdg-open processes still waiting on the program they started. Their objects are kept where
// they can be found until each ends: deleting one with the program would end the program it
// started, so one still running when the program ends is left to run on.
std::mutex waitingMutex;
QSet<QProcess*>& waiting()
{
    static auto* set = new QSet<QProcess*>;
    return *set;
}

} // namespace

bool SystemDesktopOpener::Open(const QUrl& url)
{
    if (!url.isValid())
        return false;
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    if (!process->waitForStarted(kVerdictMs)) {
        delete process;
        return false;
    }
    if (process->waitForFinished(kVerdictMs)) {
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
    // A program opened it and xdg-open waits for it: the process object goes when it ends.
    {
        std::lock_guard hold(waitingMutex);
        waiting().insert(process);
    }
    QObject::connect(process, &QProcess::finished, process, [process] {
        {
            std::lock_guard hold(waitingMutex);
            waiting().remove(process);
        }
        process->deleteLater();
    });
    return true;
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

QString DesktopOpener::DefaultHandler(const QString& mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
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
