#include "second_start.h"

#include "mainwindow/message_dialogs.h"
#include "dialogs/modal_result.h"
#include "platform/program_instance.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>

namespace resbok {

namespace {

// The window of a start that waits for the copy before it to end; false when the user gave up.
bool waitForEndingCopy(const platform::ProgramInstance& instance, pid_t holder)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Resbok"), platform::ProgramFinishingText(holder),
                    QMessageBox::Cancel);
    box.setButtonText(QMessageBox::Cancel, QStringLiteral("Avbryt"));
    QEventLoop loop;
    // The ending copy's end (or its going back to running) closes the connection.
    QSocketNotifier ended(instance.waitSocket(), QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(0); });
    QObject::connect(&box, &QMessageBox::finished, &loop, [&loop] { loop.exit(1); });
    box.show();
    const int result = loop.exec();
    ended.setEnabled(false);
    return result == 0;
}

bool startAnyway(const QString& text)
{
    return QtMessageDialogs().Show(DialogKind::WarningYesNo, QStringLiteral("Resbok"), text) == mr::Yes;
}

} // namespace

std::optional<int> SecondStart(platform::ProgramInstance& instance, const QStringList& arguments)
{
    for (;;) {
        const platform::InstanceClaim claim = instance.claim(arguments);
        switch (claim.kind) {
        case platform::InstanceClaim::First:
            return std::nullopt;
        case platform::InstanceClaim::HandedOver:
            return 0;
        case platform::InstanceClaim::Finishing:
            if (!waitForEndingCopy(instance, claim.holder))
                return 1;
            continue;  // ended: this start runs, or hands over to one that was quicker
        case platform::InstanceClaim::Foreign:
            if (startAnyway(platform::ProgramInstanceForeignText(platform::InstanceName(), claim.holderUid, claim.holder)))
                return std::nullopt;
            return 1;
        case platform::InstanceClaim::Failed:
            if (startAnyway(platform::ProgramInstanceFailedText(platform::InstanceName(), claim.reason)))
                return std::nullopt;
            return 1;
        }
    }
}

} // namespace resbok
