/*
 * Edits the settings of a journal (TForm8) and collects the first values of a new one (TForm45).
 * Both are filled by Fill, shown, and then read back through getters, so nothing is stored here
 * beyond the dialog itself. In TForm8 the password is kept apart from the widgets: its three
 * buttons go through askPassword, and Password changes when that dialog ends with OK. Result then
 * gathers everything into a fresh configuration.
 */
#include "dialogs/journal_dialogs.h"

#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/password_dialogs.h"
#include "ui_journal_config.h"
#include "ui_new_journal.h"

namespace resbok {

// --- TForm8 -----------------------------------------------------------------------------------

TForm8::TForm8(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm8>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm8"));
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Yes); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::Abort); });
    connect(ui_->Button3, &QPushButton::clicked, this, &TForm8::Button3Click);
    connect(ui_->Button4, &QPushButton::clicked, this, &TForm8::Button4Click);
    connect(ui_->Button5, &QPushButton::clicked, this, &TForm8::Button5Click);
}

TForm8::~TForm8() = default;

void TForm8::Fill(const JournalConfig& config)
{
    ui_->Edit1->setText(config.name);
    ui_->Edit2->setText(config.regNumber);
    ui_->Edit2->setMaxLength(9);  // the header holds nine characters of it
    ui_->Label5->setText(config.idText);
    Password = config.password;
    serviceMode_ = config.serviceMode;
    updatePasswordButtons();
    ui_->ComboBox1->clear();
    ui_->ComboBox1->addItem(tr("Standard grupp"));
    ui_->ComboBox1->addItems(config.groups);
    ui_->GroupBox2->setEnabled(config.groupsExist);
    ui_->ComboBox1->setCurrentIndex(config.groupIndex >= 0 && config.groupIndex <= config.groups.size() ? config.groupIndex : 0);
    ui_->Button2->setFocus();
}

JournalConfig TForm8::Result() const
{
    JournalConfig c;
    c.name = ui_->Edit1->text();
    c.regNumber = ui_->Edit2->text();
    c.idText = ui_->Label5->text();
    c.password = Password;
    c.groupIndex = ui_->ComboBox1->currentIndex();
    // Starts at 1 to leave out the standard line that Fill added; groupIndex keeps counting it.
    for (int i = 1; i < ui_->ComboBox1->count(); ++i)
        c.groups << ui_->ComboBox1->itemText(i);
    c.groupsExist = ui_->GroupBox2->isEnabled();
    return c;
}

// Has to follow each change of Password: setting is offered without a password, changing and
// removing with one.
void TForm8::updatePasswordButtons()
{
    const bool has = !Password.isEmpty();
    ui_->Button3->setEnabled(!has);
    ui_->Button4->setEnabled(has);
    ui_->Button5->setEnabled(has);
}

TForm28& TForm8::passwordDialog()
{
    // Created at first use and then reused, so its fields survive between calls. As a child of
    // this dialog it is deleted with it.
    if (!passwordDialog_)
        passwordDialog_ = new TForm28(this);
    return *passwordDialog_;
}

std::optional<QString> TForm8::askPassword(SecretMode mode, const QString& current)
{
    TForm28& d = passwordDialog();
    d.SetupForPassword();
    d.Prepare(mode, current);
    d.ShowCurrent(serviceMode_);
    if (ExecModal(d) != mr::OK)
        return std::nullopt;
    // Removal gives an empty string, not nullopt, so callers can tell a confirmed removal from a
    // cancelled dialog.
    return mode == SecretMode::Remove ? QString() : d.NewValue();
}

void TForm8::Button3Click()
{
    // A new password is checked against nothing; the dialog keeps what it last held.
    if (const auto value = askPassword(SecretMode::Set, passwordDialog().Password)) {
        Password = *value;
        updatePasswordButtons();
    }
}

void TForm8::Button4Click()
{
    if (const auto value = askPassword(SecretMode::Change, Password)) {
        Password = *value;
        updatePasswordButtons();
    }
}

void TForm8::Button5Click()
{
    // Tests whether a value came back, not what it holds; the empty string from a confirmed
    // removal counts as a yes.
    if (askPassword(SecretMode::Remove, Password)) {
        Password.clear();
        updatePasswordButtons();
    }
}

// --- TForm45 ----------------------------------------------------------------------------------

TForm45::TForm45(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm45>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm45"));
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm45::~TForm45() = default;

void TForm45::Fill(const QString& name, const QString& idText, bool secondFamily)
{
    ui_->SpinBox1->setValue(0);
    ui_->Edit1->clear();
    ui_->Edit2->setText(name);
    ui_->Label7->setText(idText);
    // The registration number and id fields can be used for the second family alone; otherwise
    // they stay visible but greyed.
    for (QWidget* w : std::initializer_list<QWidget*> {ui_->Label3, ui_->Label4, ui_->Edit1, ui_->Label6, ui_->Label7})
        w->setEnabled(secondFamily);
}

double TForm45::StartOdometerKm() const
{
    return ui_->SpinBox1->value();
}

QString TForm45::RegNumber() const
{
    return ui_->Edit1->text();
}

QString TForm45::JournalName() const
{
    // A name of spaces alone comes back empty, so one test for empty covers both.
    return ui_->Edit2->text().trimmed();
}

} // namespace resbok
