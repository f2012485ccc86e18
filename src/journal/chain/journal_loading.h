#pragma once
// Opening the journal of one recorder: lock check, reading the file (with the user's retry or
// abort), password check, working hours, records, validation and the calculation chain. Runs on
// its caller's thread (the journal-switch thread or the main thread); every question to the user
// goes through JournalLoadUi, which the window answers on the main thread.

#include "journal/chain/calculation_chain.h"
#include "journal/records/journal_file.h"
#include "journal/chain/journal_state.h"
#include "journal/records/status_sink.h"

#include <QString>

namespace resbok {

// What the load needs from the window. Every call blocks until the window has done it.
class JournalLoadUi {
public:
    virtual ~JournalLoadUi() = default;
    // The status window's memo is emptied for this load's lines.
    virtual void ClearStatusMemo() = 0;
    // An error dialog (the journal is locked).
    virtual void ShowLoadMessage(const QString& text) = 0;
    // The file exists but cannot be read: Retry (4) reads it again, Abort (3) gives up; any
    // other answer asks again.
    virtual int AskLoadError(const QString& file, const QString& reason) = 0;
    // The journal's password, when askPassword and the header holds one; true lets it open.
    virtual bool PasswordChecker(bool askPassword, const ResbokHeaderStructVer1& header) = 0;
    // Validation removed faulty records: shown as the status window's error.
    virtual void ShowLoadFaults(const QString& text) = 0;
    // The records are in: the period pickers take the journal's whole span (before the chain).
    virtual void JournalRead(const JournalState& state) = 0;
    // No journal file exists: the new journal joins the journal list.
    virtual void AddToLoggList(JournalState& state) = 0;
};

enum class LoadOutcome {
    Loaded,           // the file was read (also when it holds no records)
    NewJournal,       // no file: an empty journal is open and its lock kept
    Locked,           // another computer or user holds the journal
    LockFailed,       // the lock file could not be made
    NotRead,          // the user gave up on an unreadable file, or it came back while giving up
    PasswordRefused,  // wrong or cancelled password
};

// True when the journal is open afterwards.
inline bool IsOpen(LoadOutcome o) { return o == LoadOutcome::Loaded || o == LoadOutcome::NewJournal; }

struct LoadContext {
    const WorkingFolder* folder = nullptr;
    QString computerAndUser;          // "<computer>.<user>" of the lock files
    StatusSink* status = nullptr;     // status bar and validation lines; null: quiet
    ResbokFileOptions fileOptions;
    double now = 0;                   // 0: the current time
    RulesOptions rules;               // classification settings, read from the window beforehand
    PlacesRegister* places = nullptr; // the shared places register; null: no places
    PlaceNamer* namer = nullptr;      // names new places; null: they stay unnamed
    GeocodePacer* pacer = nullptr;
    NamingProgress naming {};
};

// Messages the load shows and texts the journal combo takes afterwards.
// lockName: the lock that blocks; computerAndUser: ours, which a lock under our own name (held
// by another running program) is told by.
QString LockedMessage(const QString& lockName, const QString& computerAndUser = {});
// "Kan ej skapa låsfilen <path>: <reason>"
QString LockFailedMessage(const QString& path, const QString& reason);
QString JournalComboText(LoadOutcome outcome, const JournalState& state);

// Before the call state.ActiveUnit names the journal and state.ResbokName is set as a rule.
// Whatever the outcome, no journal stays half open: unless the journal is open afterwards,
// ActiveUnit is 0, no records are held and this load's lock file is gone.
LoadOutcome LoadResbokDataFromDisc(JournalState& state, const LoadContext& context, JournalLoadUi& ui,
                                   bool askPassword);

} // namespace resbok
