/*
 * Builds the support window in code, sets which tools may be used, and serves as the output that
 * running tools write lines and progress to. All widgets sit in Layout1, and its enabled state
 * doubles as the "a tool is running" flag. A SupportToolRun disables it for its lifetime,
 * ToolRunning reads it together with the busy check, and both ways of closing ask ToolRunning
 * first. ApplyToolStates must run when the window opens, as the constructor leaves several tools
 * disabled.
 */
#include "dialogs/support_window.h"

#include "dialogs/modal_result.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace resbok {

// Reading the flash memory needs only an attached device, so NoResbok is enough for it; the
// recorder's journal and the date repair need Connected. The journal tools depend on the open
// journal alone and work without a device.
SupportToolStates EnabledSupportTools(const SupportState& s)
{
    SupportToolStates t;
    const bool attached = s.connect == SupportState::Connected || s.connect == SupportState::NoResbok;
    t.flashDump = attached;
    t.flashStructure = attached;
    t.recorderJournal = s.connect == SupportState::Connected;
    t.dateRepair = s.connect == SupportState::Connected;
    t.journalTools = s.journal;
    t.appCheck = s.journal && s.secondFamily;
    t.dateTest = s.serviceMenu;
    return t;
}


namespace {

QPushButton* toolButton(QWidget* parent, QVBoxLayout* column, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(217, 25);
    // Push buttons in a dialog are auto-default, so without this Enter could start a tool.
    b->setAutoDefault(false);
    column->addWidget(b);
    return b;
}

// The bar holds whole numbers, so its range is 0 to 1000 and 33.3 % is stored as 333.
constexpr int kProgressScale = 10;  // the bar shows one decimal

} // namespace

TForm12::TForm12(QWidget* parent) : ResbokDialog(parent)
{
    // DialogCancelCode looks the dialog up by this name; under another name Escape would no longer
    // answer Close.
    setObjectName(QStringLiteral("TForm12"));
    setWindowTitle(tr("Felsupport"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(815, 669);
    setMinimumSize(800, 630);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Layout1 = new QWidget(this);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    outer->addWidget(Layout1);

    auto* row = new QHBoxLayout(Layout1);
    auto* column = new QVBoxLayout;
    row->addLayout(column);

    Label1 = new QLabel(tr("Skicka data till Brastavik:"), Layout1);
    Label1->setObjectName(QStringLiteral("Label1"));
    column->addWidget(Label1);
    Button1 = toolButton(Layout1, column, tr("Enhetens flashminne"), "Button1");
    Button2 = toolButton(Layout1, column, tr("Programmets datamapp"), "Button2");
    Label2 = new QLabel(tr("Tester:"), Layout1);
    Label2->setObjectName(QStringLiteral("Label2"));
    column->addWidget(Label2);
    Button6 = toolButton(Layout1, column, tr("Kontrollera aktuell körjournal"), "Button6");
    Button7 = toolButton(Layout1, column, tr("Ej loggade resor"), "Button7");
    Button8 = toolButton(Layout1, column, tr("Flashminnes datastruktur"), "Button8");
    Button16 = toolButton(Layout1, column, tr("Testa prisberäkning betalstion"), "Button16");
    Button15 = toolButton(Layout1, column, tr("Justera datumstämplar"), "Button15");
    Button14 = toolButton(Layout1, column, tr("Datamappens körjournaler"), "Button14");
    Button13 = toolButton(Layout1, column, tr("Enhetens körjournal"), "Button13");
    CheckBox1 = new QCheckBox(tr("Inkludera raderad data"), Layout1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    column->addWidget(CheckBox1);
    Button11 = toolButton(Layout1, column, tr("Datumtest"), "Button11");
    Button12 = toolButton(Layout1, column, tr("Kontrollera data från Appen"), "Button12");
    Button10 = toolButton(Layout1, column, tr("Körjournaldata"), "Button10");
    // The lower group stays at the bottom edge when the window grows.
    column->addStretch(1);
    Button3 = toolButton(Layout1, column, tr("Platseditordata"), "Button3");
    Button9 = toolButton(Layout1, column, tr("Fjärrsupport"), "Button9");
    Button5 = toolButton(Layout1, column, tr("Enhetshanteraren"), "Button5");
    Button4 = toolButton(Layout1, column, tr("Stäng fönster"), "Button4");

    auto* right = new QVBoxLayout;
    row->addLayout(right, 1);
    Memo1 = new QPlainTextEdit(Layout1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    right->addWidget(Memo1, 1);
    ProgressBar1 = new QProgressBar(Layout1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100 * kProgressScale);
    right->addWidget(ProgressBar1);

    // ApplyToolStates leaves this button out, so it stays disabled after the window has opened.
    Button3->setEnabled(false);
    connect(Button4, &QPushButton::clicked, this, &TForm12::CloseWindow);
    // Until the window opens and applies the states.
    for (QPushButton* b : {Button1, Button2, Button8, Button13, Button15, Button9, Button5})
        b->setEnabled(false);
    CheckBox1->setEnabled(false);
}

// Button states are set one by one inside Layout1, so they survive a tool run, which only switches
// Layout1 itself. Enabling Layout1 here also clears the running mark, so this must not be called
// in the middle of a tool.
void TForm12::ApplyToolStates(const SupportToolStates& t)
{
    CheckBox1->setChecked(false);
    Button6->setEnabled(t.journalTools);
    Button7->setEnabled(t.journalTools);
    Button10->setEnabled(t.journalTools);
    Button12->setEnabled(t.appCheck);
    Button11->setVisible(t.dateTest);
    Button1->setEnabled(t.flashDump);
    Button8->setEnabled(t.flashStructure);
    Button13->setEnabled(t.recorderJournal);
    CheckBox1->setEnabled(t.recorderJournal);
    Button15->setEnabled(t.dateRepair);
    for (QPushButton* b : {Button2, Button9, Button5})
        b->setEnabled(true);
    Layout1->setEnabled(true);
    Button4->setFocus();
}

// Two sources count: a SupportToolRun in this window, seen as a disabled Layout1, and work
// elsewhere reported by the busy check. An unset check counts as not busy.
bool TForm12::ToolRunning() const
{
    return !Layout1->isEnabled() || (busy_ && busy_());
}

void TForm12::AppendLine(const QString& line)
{
    Memo1->appendPlainText(line);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TForm12::AppendLines(const QStringList& lines)
{
    for (const QString& l : lines)
        AppendLine(l);
}

void TForm12::ClearMemo()
{
    Memo1->clear();
}

// A max of 0 or less shows 0 %, and values outside the range are clamped. 1 of 3 gives 33.33,
// stored as 333 and shown with one decimal; the text is set by hand because the bar's own %p has
// whole percents only.
void TForm12::setProgress(qint64 value, qint64 max)
{
    const double p = max > 0 ? std::clamp(100.0 * double(value) / double(max), 0.0, 100.0) : 0.0;
    ProgressBar1->setValue(int(p * kProgressScale + 0.5));
    ProgressBar1->setFormat(QLocale().toString(p, 'f', 1) + QStringLiteral(" %"));
}

// Stops repainting while many lines are added; each call needs its endUpdate, or the memo stays
// frozen on screen.
void TForm12::beginUpdate()
{
    Memo1->setUpdatesEnabled(false);
}

void TForm12::endUpdate()
{
    Memo1->setUpdatesEnabled(true);
    // Moving the cursor to the end also scrolls the last added line into view.
    Memo1->moveCursor(QTextCursor::End);
}

// While a tool runs Escape is ignored, since closing would take away the memo and the bar it
// writes to.
void TForm12::reject()
{
    if (!ToolRunning())
        ResbokDialog::reject();
}

void TForm12::CloseWindow()
{
    if (!ToolRunning())
        done(mr::Close);
}

// The form must outlive this object, whose destructor uses it again.
SupportToolRun::SupportToolRun(TForm12& form, bool clearMemo) : form_(form)
{
    form_.Layout1->setEnabled(false);
    if (clearMemo)
        form_.ClearMemo();
}

// Runs on early returns and exceptions too. It enables Layout1 unconditionally, so two runs must
// not overlap: the first to end would release the window for both.
SupportToolRun::~SupportToolRun()
{
    form_.Layout1->setEnabled(true);
}

} // namespace resbok
