// Command lines that later starts of the program handed over to this running copy (the file
// manager opens a journal file with "resbok <file>" while the program runs). The window comes to
// the front; the file is taken in as a start with that command line takes it: read and checked
// on a worker, then its trips go into the journal of its ID (the attached recorder's, the open
// one, or the stored or new journal of that ID, opened as the first tick opens it). One per
// Timer1 tick, when the window is free: no tick, switch or other work running and no dialog
// open; until then it waits, and the status bar says so.

#include "mainwindow/main_form.h"

#include "mainwindow/main_thread.h"

#include <QApplication>
#include <QFileInfo>

namespace resbok {

void TForm1::TakeHandedFiles(const QStringList& arguments)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // An open dialog stays in front of the window it belongs to: it is what waits for the user.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    if (arguments.isEmpty() || closed_ || terminating_)
        return;
    handedFiles_.push_back(arguments);
    if (ChangeInProgress || FirstLoad || QApplication::activeModalWidget())
        Status(tr("%1 öppnas när det som pågår är klart.").arg(arguments.join(QStringLiteral(", "))));
}

// In a Timer1 tick that holds the busy flag: starts taking the oldest handed-over command line,
// true when the tick goes on with it (it ends the tick itself).
bool TForm1::takeHandedFilesNow()
{
    if (handedFiles_.empty() || FirstLoad || QApplication::activeModalWidget())
        return false;
    const QStringList arguments = handedFiles_.front();
    handedFiles_.pop_front();
    if (arguments.size() != 1) {
        // A start with these would take none of them: here the user is told.
        ShowErrorDialog(tr("Resbok öppnar en körjournalsfil i taget. Filerna har inte lästs in:") + QStringLiteral("\r\n\r\n")
                        + arguments.join(QStringLiteral("\r\n")));
        return false;
    }
    const QString file = arguments.front();
    SyncStatus(tr("Läser %1...").arg(file));
    tickContinues_ = true;
    handedFileJob_ = std::async(std::launch::async, [self = QPointer<TForm1>(this), file] {
        auto stream = std::make_shared<std::optional<ResbokFileStream>>();
        auto error = std::make_shared<QString>();
        std::exception_ptr thrown;
        try {
            *stream = IsOkResbokFile(file, *error);
        } catch (...) {
            thrown = std::current_exception();
        }
        UIQueue([self, file, stream, error, thrown] {
            if (!self)
                return;
            self->tickStep([&] {
                if (thrown)
                    std::rethrow_exception(thrown);
                self->handedFileRead(file, std::move(*stream), *error);
            });
        });
    });
    return true;
}

void TForm1::handedFileRead(const QString& file, std::optional<ResbokFileStream> stream, const QString& error)
{
    if (handedFileJob_.valid())
        handedFileJob_.wait();  // it has queued this call: its last step
    handedFileJob_ = {};
    if (!stream) {
        ShowErrorDialog(tr("%1 har inte lästs in: filen är ingen körjournal som Resbok kan läsa.").arg(file)
                        + (error.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + error));
        return;
    }
    commitTripEdit();  // what is typed in a trip cell belongs to the open journal
    const quint64 id = stream->header.ID_number;
    if (ConnectStatus == NoResbok && Journal.ActiveUnit == 0) {
        ShowWarningDialog(tr("%1 har inte lästs in, eftersom den anslutna apparaten inte har någon körjournal.").arg(file));
        return;
    }
    if (ConnectStatus == Connected && id != Journal.ActiveUnit) {
        // As at a start with the recorder attached.
        ShowWarningDialog(tr("Den anslutna apparaten har ett annat serienummer än filen som du vill öppna, filen kan "
                             "ej läsas in"));
        return;
    }
    if (id == Journal.ActiveUnit && Journal.ActiveUnit != 0) {
        std::vector<ResbokStruct> records;
        if (stream->header.NumRecords > 0)
            LoadResbokStruct(std::move(*stream), records, this, false);
        commandLineTripsIn(std::move(records));
        return;
    }
    if (Journal.MustSaveResbokData && Journal.ActiveUnit != 0) {
        // The open journal's changes are written first, on a worker, as before a switch.
        auto kept = std::make_shared<ResbokFileStream>(std::move(*stream));
        tickContinues_ = true;
        saveInBackground([this, file, kept](const SaveOutcome& outcome) {
            tickStep([&] {
                if (outcome.result == SaveResult::Failed) {
                    keepOpenJournal(tr("Körjournalen kunde inte sparas, därför har %1 inte lästs in. Den öppna "
                                       "körjournalen är kvar med sina ändringar.")
                                        .arg(file),
                                    outcome.error);
                    return;
                }
                handedFileIntoJournal(file, std::move(*kept));
            });
        });
        return;
    }
    handedFileIntoJournal(file, std::move(*stream));
}

// The open journal (saved) is closed, and the file's journal opened as the first tick opens the
// command line's journal.
void TForm1::handedFileIntoJournal(const QString& file, ResbokFileStream stream)
{
    CancelMapRequest();
    DeleteLogLock(Folder, Journal.LogLock);
    ClearJournal(Journal, Folder, this);
    UpdateResbokStringGrid(false);
    NoUnitSelected();
    MakeResbokList();
    ResbokCmdStream = std::move(stream);
    openCommandLineJournal(file);
}

} // namespace resbok
