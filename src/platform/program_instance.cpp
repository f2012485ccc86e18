#include "platform/program_instance.h"

#include "platform/data_folder.h"
#include "platform/host_info.h"

#include <QDir>

namespace resbok::platform {

bool ClaimProgramInstance(HeldLockFile& hold, const QString& folder)
{
    const QString dir = folder.isEmpty() ? privateTempFolder() : folder;
    const QString path = QDir(dir).filePath(QStringLiteral("Resbok.") + computerName() + QStringLiteral(".running"));
    switch (hold.take(path)) {
    case HeldLockFile::Take::Busy:
        return false;
    case HeldLockFile::Take::Failed:
        qWarning("resbok: %s could not be made; a second copy of the program would not be stopped.",
                 qPrintable(QDir::toNativeSeparators(path)));
        return true;
    case HeldLockFile::Take::Created:
    case HeldLockFile::Take::TakenOver:  // left by a copy that ended abruptly
        return true;
    }
    return true;
}

QString ProgramRunsAlreadyText()
{
    return QStringLiteral("Resbok körs redan på den här datorn. Två program som arbetar samtidigt skulle skriva "
                          "över varandras ändringar i körjournaler och platser, därför startas inte programmet en "
                          "gång till.\n\nAnvänd fönstret som redan är öppet.");
}

} // namespace resbok::platform
