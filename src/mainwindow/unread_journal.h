#pragma once
// A journal that the list offered and whose content does not read (the load has shown the user
// why, and the user gave up) leaves the list and is not offered again until its file changes:
// after a switch and after start-up opened the only journal by itself alike.

#include "journal/chain/journal_loading.h"

namespace resbok {

class TForm1;

// On the thread that loaded, with the form's journal as the load left it.
bool OfferedJournalUnread(const TForm1& form, quint64 id, LoadOutcome outcome);
// Main thread.
void DropUnreadJournal(TForm1& form, quint64 id, LoadOutcome outcome);

} // namespace resbok
