// "Arbetstider": the working-hours dialog TForm2 over the hours in force. Loading, saving and the
// rules are in journal/rules/work_days.h.

#include "mainwindow/main_form.h"

#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/work_days_dialog.h"
#include "journal/chain/calculation_chain.h"
#include "journal/rules/work_days.h"
#include "mainwindow/busy_claim.h"

namespace resbok {

void TForm1::WorkDaysMenuClick()
{
    // Held until the hours are stored: a tick that switched the journal while the dialog is open
    // would have OK write this journal's hours into the next one.
    const BusyClaim busy(*this);
    if (!busy)
        return;
    if (!WorkDaysForm) {
        WorkDaysForm = new TForm2(this);
        WorkDaysForm->setObjectName(QStringLiteral("TForm2"));
    }
    TForm2& dialog = *WorkDaysForm;
    // Only an open journal's header: its box and its own hours.
    ResbokHeaderStructVer1* const header = Journal.ActiveUnit != 0 && Journal.lhs_loaded ? &Journal.lhs : nullptr;
    dialog.setWorkDays(Journal.WorkDays, header != nullptr, JournalOwnsWorkDays(header));
    // "Standard inställning" makes the defaults the hours in force at once; nothing is written.
    dialog.onDefaults = [this] {
        Journal.WorkDays = SetDefaultWorkDays();
        return Journal.WorkDays;
    };
    MainLayout->setEnabled(false);
    const int result = ExecModal(dialog);
    MainLayout->setEnabled(true);
    if (result != mr::OK)
        return;
    ApplyWorkDaysDialog(Folder, header, dialog.ownSet(), dialog.workDays(), Journal.WorkDays, Journal.MustSaveResbokData,
                        this);
    Journal.OwnWorkDays = JournalOwnsWorkDays(header);
    if (Journal.ResbokData.empty())
        return;
    rebuildAfterChain([this] {
        const ChainContext context = chainContext();
        AddNamesAndRulesToResbok(Journal, context);
        RulesHandler(Journal, context);
        Traktamente(Journal, context);
        PayCalc(Journal, context);
    });
}

} // namespace resbok
