/*
 * Creates and deletes journal groups and moves journals between them, with each change made
 * through the GroupActions it was given. Row 0 of ListBox1 is a fixed entry for the standard
 * group, so the names from GroupNames start at row 1 and row numbers handed out count that entry.
 * After a change the affected list is read anew with its signals blocked, which is why the update
 * methods set the buttons themselves. TForm31 only collects a name; TForm30 decides what is done
 * with it.
 */
#include "dialogs/group_dialogs.h"

#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/journals/journal_groups.h"
#include "ui_group_name.h"
#include "ui_journal_groups.h"

#include <QClipboard>
#include <QGuiApplication>

namespace resbok {

// --- TForm31 ----------------------------------------------------------------------------------

TForm31::TForm31(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm31>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm31"));
    connect(ui_->Edit1, &QLineEdit::textChanged, this, &TForm31::Edit1Change);
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm31::~TForm31() = default;

void TForm31::Prepare()
{
    ui_->Edit1->clear();
    // Set directly, because clearing a field that is already empty emits no textChanged and
    // Edit1Change would not run.
    ui_->Button1->setEnabled(false);
    ui_->Edit1->setFocus();
}

void TForm31::Edit1Change()
{
    ui_->Button1->setEnabled(IsValidCategoryName(TrimCategoryName(ui_->Edit1->text())));
}

// Gives the text as typed; only the test in Edit1Change works on the trimmed form.
QString TForm31::Name() const
{
    return ui_->Edit1->text();
}

// --- TForm30 ----------------------------------------------------------------------------------

TForm30::TForm30(GroupActions& actions, QWidget* parent)
    : ResbokDialog(parent), actions_(actions), ui_(std::make_unique<Ui::TForm30>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm30"));
    connect(ui_->ListBox1, &QListWidget::itemSelectionChanged, this, &TForm30::ListBox1Change);
    connect(ui_->ListBox2, &QListWidget::itemSelectionChanged, this, &TForm30::ListBox2Change);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm30::Button1Click);
    connect(ui_->Button2, &QPushButton::clicked, this, &TForm30::Button2Click);
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm30::Button3Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm30::Button5Click);
    connect(ui_->Button4, &QPushButton::clicked, this, [this] { done(mr::OK); });
}

TForm30::~TForm30() = default;

// Goes by the selection and not the current row, which can differ in a list widget. -1 means no
// group is selected, 0 the standard group.
int TForm30::selectedGroupRow() const
{
    const QList<QListWidgetItem*> items = ui_->ListBox1->selectedItems();
    return items.isEmpty() ? -1 : ui_->ListBox1->row(items.front());
}

int TForm30::markedCount() const
{
    return static_cast<int>(ui_->ListBox2->selectedItems().size());
}

void TForm30::Prepare()
{
    UpdateListBox1();
    UpdateListBox2();
    ui_->Button4->setFocus();
}

// Ends with nothing selected, so deleting and moving are switched off until a group is picked.
// With groups A and B, A is row 1 and B row 2.
void TForm30::UpdateListBox1()
{
    const QSignalBlocker block(ui_->ListBox1);
    ui_->ListBox1->clear();
    ui_->ListBox1->addItem(tr("Standard grupp, (går ej att ta bort)"));
    ui_->ListBox1->addItems(actions_.GroupNames());
    ui_->ListBox1->clearSelection();
    // Removes the current row as well, and NoUpdate keeps this from touching the selection.
    ui_->ListBox1->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
    ui_->Button2->setEnabled(false);
    ui_->Button3->setEnabled(false);
}

// Refilling drops all marks, so the count is blanked and moving is switched off.
void TForm30::UpdateListBox2()
{
    const QSignalBlocker block(ui_->ListBox2);
    ui_->ListBox2->clear();
    ui_->ListBox2->addItems(actions_.JournalLines());
    ui_->Label4->clear();
    ui_->Button3->setEnabled(false);
}

// The standard group can receive journals but not be deleted, hence above 0 for one button and 0
// or more for the other.
void TForm30::ListBox1Change()
{
    const int row = selectedGroupRow();
    ui_->Button2->setEnabled(row > 0);
    ui_->Button3->setEnabled(markedCount() > 0 && row >= 0);
}

void TForm30::ListBox2Change()
{
    const int marked = markedCount();
    ui_->Label4->setText(QString::number(marked));
    ui_->Button3->setEnabled(marked > 0 && selectedGroupRow() >= 0);
}

// The name dialog is created at the first use, owned by this dialog and used again later; Prepare
// removes the name typed last time.
void TForm30::Button1Click()
{
    if (!nameDialog_)
        nameDialog_ = new TForm31(this);
    nameDialog_->Prepare();
    if (ExecModal(*nameDialog_) != mr::OK)
        return;
    // When the name is not added, the list stays as it is and nothing is saved.
    if (actions_.AddCategory(nameDialog_->Name())) {
        UpdateListBox1();
        actions_.SaveCategory();
    }
}

void TForm30::Button2Click()
{
    const int row = selectedGroupRow();
    // Covers both no selection and the standard group.
    if (row <= 0)
        return;
    if (actions_.DeleteCategory(ui_->ListBox1->item(row)->text())) {
        UpdateListBox1();
        actions_.SaveCategory();
    } else {
        actions_.ShowErrorDialog(tr("Kunde ej radera vald grupp, kanske gruppen fortfarande innehåller körjournaler?"));
    }
}

// Each marked row number is passed on as the journal's index, so the list must still be in the
// order JournalLines gave. It is refreshed only after the loop, since a refill would lose the
// marks not yet handled.
void TForm30::Button3Click()
{
    const int row = selectedGroupRow();
    if (ui_->ListBox2->count() == 0 || row < 0)
        return;
    // For row 0 this is the label of the fixed entry, so the row number and not the name tells the
    // standard group.
    const QString groupName = ui_->ListBox1->item(row)->text();
    for (int i = 0; i < ui_->ListBox2->count(); ++i)
        if (ui_->ListBox2->item(i)->isSelected())
            actions_.MoveLoggToCategory(i, row, groupName);
    UpdateListBox2();
}

void TForm30::Button5Click()
{
    QGuiApplication::clipboard()->setText(actions_.ClipboardList());
    actions_.ShowInfoDialog(tr("En lista med alla körjournaler är nu kopierad till utklipp, klistra in den i valfritt "
                               "program med (CTRL+V)"));
}

} // namespace resbok
