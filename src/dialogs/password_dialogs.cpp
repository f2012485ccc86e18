/*
 * Compares typed secrets with a known current value on each keystroke and enables OK only while
 * the entries are acceptable. For TForm28 a caller first picks the kind of secret, which sets the
 * lengths and the digit filter, then calls Prepare, which relies on both, and reads NewValue after
 * OK. TForm29 takes everything in one call, chosen by the kind of secret. Both can be prepared
 * again, so each preparation also undoes what an earlier one left in the widgets.
 */
#include "dialogs/password_dialogs.h"

#include "dialogs/modal_result.h"
#include "ui_password_entry.h"
#include "ui_password_prompt.h"

#include <QRegularExpressionValidator>

namespace resbok {

namespace {

// The pattern matches the empty text too, so clearing an edit is not blocked; lengths are checked
// elsewhere. The parent owns the validator.
QValidator* digitsValidator(QObject* parent)
{
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parent);
}

} // namespace

// --- TForm28 ----------------------------------------------------------------------------------

TForm28::TForm28(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm28>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm28"));
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit2, ui_->Edit3})
        connect(e, &QLineEdit::textChanged, this, &TForm28::ValidateEntries);
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
    // Password rules apply from the start; only a PIN needs a further setup call.
    SetupForPassword();
}

TForm28::~TForm28() = default;

void TForm28::SetupForPassword()
{
    // Set before SetMaxLength, which writes MinLength into the label text.
    MinLength = kPasswordRules.minLength;
    DigitsOnly = false;
    SetMaxLength(kPasswordRules.maxLength);
    applyFilter();
}

void TForm28::SetupForPin()
{
    MinLength = kPinRules.minLength;
    DigitsOnly = true;
    SetMaxLength(kPinRules.maxLength);
    applyFilter();
}

// A length of exactly 4 selects the PIN wording and forces MinLength to 4, whichever setup made
// the call. Other lengths use the range text: MinLength 4 and n 15 give "Lösenordet skall vara
// 4-15 tecken långt".
void TForm28::SetMaxLength(int n)
{
    MaxLength = n;
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit2, ui_->Edit3})
        e->setMaxLength(n);
    if (n == 4) {
        ui_->Label4->setText(tr("Pinkoden består av 4 siffror"));
        MinLength = 4;
    } else {
        ui_->Label4->setText(tr("Lösenordet skall vara %1-%2 tecken långt").arg(MinLength).arg(MaxLength));
    }
}

void TForm28::applyFilter()
{
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit2, ui_->Edit3}) {
        // setValidator does not free the validator it replaces, so without this each new setup
        // would leave one more behind in the edit.
        delete e->validator();
        e->setValidator(DigitsOnly ? digitsValidator(e) : nullptr);
    }
}

void TForm28::Prepare(SecretMode mode, const QString& current)
{
    // Mode and Password are stored before the edits are cleared, because clearing fires
    // ValidateEntries, which reads both.
    Mode = mode;
    Password = current;
    ui_->Edit1->setEnabled(mode == SecretMode::Change);
    ui_->Label1->setEnabled(mode == SecretMode::Change);
    ui_->Edit3->setEnabled(mode != SecretMode::Remove);
    ui_->Label3->setEnabled(mode != SecretMode::Remove);
    // All three limits are reset, since an earlier Prepare may have widened one of them for a long
    // current value.
    for (QLineEdit* e : {ui_->Edit1, ui_->Edit2, ui_->Edit3}) {
        e->setMaxLength(MaxLength);
        e->clear();
    }
    // The entry of the current value takes as many characters as it has: an older PIN may have
    // five digits, and it must still be possible to type it.
    const int currentLength = DigitsOnly ? PinEntryLength(current) : std::max<int>(MaxLength, current.size());
    // Change takes the current value in Edit1, Remove takes it in Edit2. With MaxLength 15, a
    // current password of 18 characters raises that edit's limit to 18, while one of 6 leaves it
    // at 15.
    if (mode == SecretMode::Change)
        ui_->Edit1->setMaxLength(currentLength);
    if (mode == SecretMode::Remove)
        ui_->Edit2->setMaxLength(currentLength);
    ui_->Button2->setEnabled(false);
    (mode == SecretMode::Change ? ui_->Edit1 : ui_->Edit2)->setFocus();
}

void TForm28::ShowCurrent(bool serviceMode)
{
    // Reads Password, so it belongs after Prepare. Outside service mode the text is emptied as
    // well as hidden.
    ui_->Label5->setText(serviceMode ? Password : QString());
    ui_->Label5->setVisible(serviceMode);
}

void TForm28::ValidateEntries()
{
    // The rules are put together from the fields at each check, so the latest setup or
    // SetMaxLength call counts.
    ui_->Button2->setEnabled(SecretEntriesValid(Mode, {MinLength, MaxLength, DigitsOnly}, ui_->Edit1->text(),
                                                ui_->Edit2->text(), ui_->Edit3->text(), Password));
}

QString TForm28::NewValue() const
{
    // In Remove mode this edit holds the typed current value, not a new one.
    return ui_->Edit2->text();
}

// --- TForm29 ----------------------------------------------------------------------------------

TForm29::TForm29(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm29>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm29"));
    connect(ui_->Edit1, &QLineEdit::textChanged, this, &TForm29::Edit1Change);
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm29::~TForm29() = default;

void TForm29::prepare(const QString& expected, bool serviceMode)
{
    // Must be in place before the callers touch Edit1, whose change signal compares against it.
    CorrectPassword = expected;
    ui_->Label2->setText(serviceMode ? QStringLiteral("Lösen: ") + expected : QString());
    ui_->Label2->setVisible(serviceMode);
    ui_->Button2->setEnabled(false);
}

void TForm29::PrepareForPassword(const QString& preset, const QString& expected, bool serviceMode)
{
    prepare(expected, serviceMode);
    delete ui_->Edit1->validator();
    ui_->Edit1->setValidator(nullptr);
    // QLineEdit's default limit, replacing the one a PIN prompt may have set. It comes before
    // setText, which would cut a longer preset.
    ui_->Edit1->setMaxLength(32767);
    ui_->CheckBox1->setChecked(false);
    ui_->CheckBox1->setVisible(true);
    ui_->Edit1->setText(preset);
    // Called directly because textChanged stays silent when the preset equals the text already
    // there, and prepare has just disabled OK. A correct preset enables OK at once.
    Edit1Change();
    ui_->Edit1->setFocus();
}

void TForm29::PrepareForPin(const QString& pin, bool serviceMode, const QString& hint)
{
    prepare(pin, serviceMode);
    // Replaces the fixed lead-in that prepare wrote with the caller's own.
    if (serviceMode)
        ui_->Label2->setText(hint + pin);
    ui_->CheckBox1->setChecked(false);
    ui_->CheckBox1->setVisible(false);
    ui_->Edit1->clear();
    delete ui_->Edit1->validator();
    ui_->Edit1->setValidator(digitsValidator(ui_->Edit1));
    ui_->Edit1->setMaxLength(PinEntryLength(pin));
    Edit1Change();
    ui_->Edit1->setFocus();
}

QString TForm29::Typed() const
{
    return ui_->Edit1->text();
}

bool TForm29::Remember() const
{
    // isHidden reports only an explicit hide, so the answer still holds after the dialog has
    // closed; isVisible would then be false for a box that was shown.
    return !ui_->CheckBox1->isHidden() && ui_->CheckBox1->isChecked();
}

void TForm29::Edit1Change()
{
    // An exact, case-sensitive comparison; an empty expected value matches an empty edit.
    ui_->Button2->setEnabled(ui_->Edit1->text() == CorrectPassword);
}

} // namespace resbok
