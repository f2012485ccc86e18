// Quick purposes: the group box "Förprogrammerade Ärenden", the trip grid's items and digit keys
// q0..q9, the settings dialog TForm9. The files and the rules are in journal/rules/purpose_strings.h.

#include "mainwindow/main_form.h"

#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/quick_purpose_dialog.h"
#include "journal/chain/calculation_chain.h"
#include "mainwindow/app_exception.h"

#include <QAction>
#include <QKeyEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QGridLayout>
#include <QSplitter>

#include <array>

namespace resbok {

namespace {

// A label that opens the quick-purpose settings when clicked.
class ClickLabel final : public QLabel {
public:
    ClickLabel(std::function<void()> onClick, QWidget* parent) : QLabel(parent), onClick_(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        QLabel::mousePressEvent(event);
        if (event->button() == Qt::LeftButton)
            onClick_();
    }

private:
    std::function<void()> onClick_;
};

// The digit keys of the trip grid apply the quick purpose of that number (without modifiers, so
// the grid's own key commands stay).
class DigitKeys final : public QObject {
public:
    DigitKeys(std::function<void(int)> apply, QObject* parent) : QObject(parent), apply_(std::move(apply)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::NoModifier && key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
                apply_(key->key() - Qt::Key_0);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> apply_;
};

} // namespace

// The group box below the filter, and q0..q9 on the trip grid (its popup and the digit keys).
void TForm1::buildQuickPurposes()
{
    QuickPurposeBox = new QGroupBox(tr("Förprogrammerade Ärenden"), Panel2);
    QuickPurposeBox->setObjectName(QStringLiteral("GroupBox3"));
    // Two columns of five, so the box fits the upper pane; long purposes are cut at the column's
    // edge rather than widening the pane.
    auto* box = new QGridLayout(QuickPurposeBox);
    box->setVerticalSpacing(2);
    for (int n = 0; n < kQuickPurposeCount; ++n) {
        auto* label = new ClickLabel([this] { Guarded([this] { EditQuickPurposes(); }); }, QuickPurposeBox);
        label->setObjectName(QStringLiteral("Label%1").arg(13 + n));
        label->setCursor(Qt::PointingHandCursor);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->addWidget(label, n % 5, n / 5);
        QuickPurposeLabels[std::size_t(n)] = label;

        auto* item = new QAction(this);
        item->setObjectName(QStringLiteral("q%1").arg(n));
        connect(item, &QAction::triggered, this, [this, n] { Guarded([this, n] { ApplyQuickPurpose(n); }); });
        StringGrid1->addAction(item);
    }
    if (auto* layout = qobject_cast<QBoxLayout*>(Panel2->layout()))
        layout->addWidget(QuickPurposeBox);
    StringGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    StringGrid1->installEventFilter(
        new DigitKeys([this](int n) { Guarded([this, n] { QuickPurposeKey(n); }); }, StringGrid1));
    UpdateQuickPurposes();
    fitUpperPane();  // with the labels' lines, which an empty label does not have
}

// The upper pane starts high enough for the whole left column, this box at its foot included,
// with a journal's period sums shown (their labels are hidden until a journal is open).
void TForm1::fitUpperPane()
{
    const std::array<QLabel*, 5> sums {Label5, Label6, Label7, Label8, Label9};
    for (QLabel* label : sums) {
        label->setText(QStringLiteral("Totalt 0 km"));
        label->setVisible(true);
    }
    // The sums' own layout first: it keeps the hint it had with its labels hidden until it runs.
    SumGroupBox->layout()->activate();
    Panel2->layout()->activate();
    const int need = Panel2->sizeHint().height();
    for (QLabel* label : sums) {
        label->clear();
        label->setVisible(false);
    }
    const QList<int> sizes = Splitter1->sizes();
    if (sizes.size() == 2 && sizes[0] < need)
        Splitter1->setSizes({need, sizes[1]});
}

void TForm1::LoadPurposeStrings()
{
    const PurposeStringsLoad load = resbok::LoadPurposeStrings(Folder);
    PurposeStrings2 = load.strings;
    if (load.createFile)
        SavePurposeStrings();
    if (!load.error.isEmpty()) {
        SyncMemo(load.error);
        ShowWarningDialog(load.error);
    }
    UpdateQuickPurposes();
}

void TForm1::SavePurposeStrings()
{
    const QString error = resbok::SavePurposeStrings(Folder, PurposeStrings2);
    if (!error.isEmpty())
        ShowErrorDialog(error);
    UpdateQuickPurposes();
}

void TForm1::SetDefaultPurposeStrings()
{
    PurposeStrings2 = DefaultPurposeStrings();
    SavePurposeStrings();
}

void TForm1::UpdateQuickPurposes()
{
    for (int n = 0; n < kQuickPurposeCount; ++n) {
        const QString text = PurposeText(PurposeStrings2, n);
        if (QLabel* label = QuickPurposeLabels[std::size_t(n)])
            label->setText(QuickPurposeLabel(n, text));
        if (QAction* item = action(QStringLiteral("q%1").arg(n).toLatin1().constData())) {
            item->setText(QuickPurposeMenuText(n, text));
            item->setVisible(!text.isEmpty());
        }
    }
}

void TForm1::QuickPurposeSettingClick()
{
    EditQuickPurposes();
}

void TForm1::EditQuickPurposes()
{
    QAction* setting = action("QuickPurposeSetting");
    if (setting && !setting->isEnabled())
        return;
    if (!QuickPurposeForm) {
        QuickPurposeForm = new TForm9(this);
        QuickPurposeForm->setObjectName(QStringLiteral("TForm9"));
    }
    TForm9& dialog = *QuickPurposeForm;
    dialog.setPurposes(PurposeStrings2);
    MainLayout->setEnabled(false);
    const int result = ExecModal(dialog);
    MainLayout->setEnabled(true);
    if (result != mr::OK)
        return;
    dialog.readPurposes(PurposeStrings2);
    SavePurposeStrings();
}

// A digit key of the trip grid: the quick purpose, then, from a single row, on to the next row. A
// digit whose purpose is empty does nothing (the key is still taken).
void TForm1::QuickPurposeKey(int n)
{
    const bool oneRow = SelectedTripRows().size() == 1;
    if (PurposeText(PurposeStrings2, n).isEmpty())
        return;
    ApplyQuickPurpose(n);
    if (oneRow)
        SelectNextRow(StringGrid1);
}

// Each shown selected row (a merged row with all its records) gets the purpose, its travel type
// set on the row widened over its passage records; trips hidden by the filter between the
// selected rows keep theirs.
void TForm1::ApplyQuickPurpose(int n)
{
    const auto& index = ResbokIndex();
    const std::vector<int> rows = SelectedTripRows();
    if (rows.empty() || PurposeText(PurposeStrings2, n).isEmpty())
        return;
    QuickPurposeOutcome outcome;
    for (const int row : rows) {
        const ResbokIndexStruct& r = index[static_cast<std::size_t>(row - 1)];
        const QuickPurposeOutcome one
            = resbok::ApplyQuickPurpose(Journal.ResbokData, r.start_index, r.slut_index, PurposeStrings2, n);
        outcome.changed |= one.changed;
        outcome.typeChanged |= one.typeChanged;
    }
    if (!outcome.changed)
        return;
    rebuildAfterChain([this, &outcome] {
        if (outcome.typeChanged) {
            const ChainContext context = chainContext();
            RulesHandler(Journal, context);
            Traktamente(Journal, context);
            PayCalc(Journal, context);
        }
        Journal.MustSaveResbokData = true;
    });
}

} // namespace resbok
