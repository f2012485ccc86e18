#include "journal/chain/journal_loading.h"

#include "journal/records/date_time.h"
#include "journal/records/journal_check.h"
#include "journal/records/text_field.h"
#include "journal/rules/work_days.h"

#include <QFileInfo>

namespace resbok {

namespace {

constexpr int kAbort = 3;
constexpr int kRetry = 4;

// Drops whatever the load took: records, recorder ID and this load's lock.
void GiveUp(JournalState& state, const WorkingFolder& folder, bool deleteLock, StatusSink& status)
{
    if (deleteLock)
        DeleteLogLock(folder, state.LogLock);
    ClearJournal(state, folder, &status);
}

} // namespace

QString LockedMessage(const QString& lockName, const QString& computerAndUser)
{
    // Log_<ID>.<computer>.<user>.lock
    if (!computerAndUser.isEmpty()
        && lockName.endsWith(QLatin1Char('.') + computerAndUser + QStringLiteral(".lock"), Qt::CaseInsensitive)) {
        // Our own name, held by a running program: not another computer.
        const qsizetype dot = computerAndUser.indexOf(QLatin1Char('.'));
        return QStringLiteral("Den valda körjournalen är redan öppen i ett annat Resbok som körs under samma dator- "
                              "och användarnamn som du (Dator ")
            + computerAndUser.left(dot) + QStringLiteral(" Användare ") + computerAndUser.mid(dot + 1)
            + QStringLiteral(") och kan därför ej öppnas. Det kan vara ett Resbok som ännu håller på att avslutas, "
                             "eller en annan dator med samma namn som använder samma datamapp.");
    }
    const QStringList parts = lockName.split(QLatin1Char('.'));
    const QString computer = parts.value(1);
    const QString user = parts.value(2);
    return QStringLiteral("Den valda körjournalen används från en annan dator och kan därför ej öppnas: Dator ")
        + computer + QStringLiteral(" Användare ") + user;
}

QString LockFailedMessage(const QString& path, const QString& reason)
{
    QString text = QStringLiteral("Kan ej skapa låsfilen ") + path;
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

QString JournalComboText(LoadOutcome outcome, const JournalState& state)
{
    switch (outcome) {
    case LoadOutcome::Loaded:
        return state.ResbokName;
    case LoadOutcome::NewJournal:
        return QStringLiteral("Ny körjournal");
    case LoadOutcome::Locked:
        return QStringLiteral("Låst körjournal");
    case LoadOutcome::PasswordRefused:
        return QStringLiteral("Ogiltigt lösenord");
    case LoadOutcome::LockFailed:
    case LoadOutcome::NotRead:
        break;
    }
    return QStringLiteral("Data ej inläst");
}

LoadOutcome LoadResbokDataFromDisc(JournalState& state, const LoadContext& context, JournalLoadUi& ui,
                                   bool askPassword)
{
    Q_ASSERT(context.folder != nullptr);
    const WorkingFolder& folder = *context.folder;
    NullStatusSink quiet;
    StatusSink& status = context.status ? *context.status : quiet;

    ui.ClearStatusMemo();
    const quint64 id = state.ActiveUnit;
    const QString file = folder.filePath(JournalFileName(id));
    state.LogLock = LogLockName(id, context.computerAndUser);

    // Whatever was held before belongs to another journal, also what was worked out from it: a
    // journal without trips runs no calculation that would replace it.
    state.ResbokData.clear();
    ClearDerivedData(state);
    state.MustSaveResbokData = false;

    const LockCheck lock = AcquireJournalLock(folder, id, context.computerAndUser);
    if (lock.kind == LockCheck::Foreign) {
        ui.ShowLoadMessage(LockedMessage(lock.foreignName, context.computerAndUser));
        GiveUp(state, folder, false, status);
        return LoadOutcome::Locked;
    }
    if (lock.kind == LockCheck::Failed) {
        // Without a lock another computer could write the same journal behind our back.
        ui.ShowLoadMessage(LockFailedMessage(folder.GetWorkingPath() + state.LogLock, lock.reason));
        GiveUp(state, folder, false, status);
        return LoadOutcome::LockFailed;
    }

    status.SyncStatus(QStringLiteral("Öppnar Resbokfil: ") + file);
    state.FileError.clear();
    std::optional<ResbokFileStream> stream = IsOkResbokFile(file, state.FileError, context.fileOptions);
    while (!stream && QFileInfo::exists(file)) {
        const int answer = ui.AskLoadError(file, state.FileError);
        if (answer == kAbort) {
            GiveUp(state, folder, true, status);
            return LoadOutcome::NotRead;
        }
        if (answer == kRetry) {
            state.FileError.clear();
            stream = IsOkResbokFile(file, state.FileError, context.fileOptions);
        }
    }

    if (!stream) {
        // No journal file: a new, empty journal of this recorder.
        state.lhs = ResbokHeaderStructVer1 {};
        state.OwnWorkDays = false;
        // A new journal has no working hours of its own: the shared ones classify its trips,
        // not those of the journal open before.
        state.WorkDays = LoadWorkDays(folder, &state.lhs, std::nullopt, &status).workDays;
        ui.AddToLoggList(state);
        state.lhs.ID_number = id;
        StrToWchar(state.lhs.name, state.ResbokName);
        if (QFileInfo::exists(file)) {
            // The file came back while we were deciding: it was not read, so the journal must
            // not stay open (a save would replace the file with an empty journal).
            GiveUp(state, folder, true, status);
            return LoadOutcome::NotRead;
        }
        state.lhs_loaded = true;
        return LoadOutcome::NewJournal;
    }

    if (!ui.PasswordChecker(askPassword, stream->header)) {
        GiveUp(state, folder, true, status);
        return LoadOutcome::PasswordRefused;
    }

    state.lhs = stream->header;
    // The header is this journal's from here on, trips or not: its own working hours, its group
    // and its name are changed in it, never in what the journal open before left behind.
    state.lhs_loaded = true;
    state.ResbokName = WcharToStr(state.lhs.name);
    state.WorkDays = LoadWorkDays(folder, &state.lhs, stream->workDays, &status).workDays;
    state.OwnWorkDays = JournalOwnsWorkDays(&state.lhs) && stream->workDays;

    if (!LoadResbokStruct(std::move(*stream), state.ResbokData, &status))
        return LoadOutcome::Loaded;  // a journal without trips: nothing to check or calculate

    state.CurrentLineDateTime = state.ResbokData.front().o_start_date_time;
    if (!CheckResbokStruct(state.ResbokData, status, context.now)) {
        ui.ShowLoadFaults(QStringLiteral("Felakigheter funna vid inläsning av körjournal, kontrollera datan"));
        state.MustSaveResbokData = true;
    }
    ui.JournalRead(state);
    const QString homePath = context.folder ? context.folder->homePath() : QString();
    const ChainContext chain {.status = context.status, .now = context.now, .rules = context.rules,
                              .places = context.places, .homePath = homePath, .namer = context.namer,
                              .pacer = context.pacer, .naming = context.naming};
    RunCalculationChain(state, chain, ChainKind::Load);
    return LoadOutcome::Loaded;
}

} // namespace resbok
