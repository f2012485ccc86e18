// The running-copy guard alone, as a start of the program meets it, for tests that need real
// processes with environments of their own:
//   resbok-instance-probe --tag TAG [ARGUMENT...]
// Claims the name InstanceName(TAG) with the arguments and prints what it met, one line each:
// "FIRST <pid>", "HANDED <pid>", "FINISHING <pid>" (then "ENDED" and a claim again once that
// copy has ended), "FOREIGN <uid>" or "FAILED <reason>". While it holds the name it prints
// "ARGS <arg>\t<arg>..." for each command line handed over, and reads its input: "closing" and
// "running" set the state later starts are told; the end of input ends it.

#include "platform/program_instance.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <poll.h>

namespace {

std::mutex printing;

void say(const QString& line)
{
    std::lock_guard lock(printing);
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString tag;
    if (arguments.size() >= 2 && arguments.front() == QLatin1String("--tag")) {
        tag = arguments.at(1);
        arguments = arguments.mid(2);
    }
    resbok::platform::ProgramInstance instance(resbok::platform::InstanceName(tag));
    for (;;) {
        const resbok::platform::InstanceClaim claim = instance.claim(arguments);
        switch (claim.kind) {
        case resbok::platform::InstanceClaim::First:
            say(QStringLiteral("FIRST %1").arg(claim.holder));
            break;
        case resbok::platform::InstanceClaim::HandedOver:
            say(QStringLiteral("HANDED %1").arg(claim.holder));
            return 0;
        case resbok::platform::InstanceClaim::Finishing: {
            say(QStringLiteral("FINISHING %1").arg(claim.holder));
            pollfd p {instance.waitSocket(), POLLIN, 0};
            while (::poll(&p, 1, -1) < 0) {
            }
            say(QStringLiteral("ENDED"));
            continue;
        }
        case resbok::platform::InstanceClaim::Foreign:
            say(QStringLiteral("FOREIGN %1").arg(claim.holderUid));
            return 2;
        case resbok::platform::InstanceClaim::Failed:
            say(QStringLiteral("FAILED %1").arg(claim.reason));
            return 3;
        }
        break;
    }
    instance.setReceiver([](const QStringList& handed) { say(QStringLiteral("ARGS ") + handed.join(QLatin1Char('\t'))); });
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "closing")
            instance.setClosing(true);
        else if (line == "running")
            instance.setClosing(false);
        say(QStringLiteral("STATE ") + QString::fromStdString(line));
    }
    return 0;
}
