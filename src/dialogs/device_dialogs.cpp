/*
 * Runs three small recorder dialogs whose buttons close them with a modal result for the caller.
 * TForm15 holds its diagnosis lines back until a button asks for them, TForm24 shows the values
 * given to Fill, and TForm6 asks a yes or no question.
 */
#include "dialogs/device_dialogs.h"

#include "dialogs/modal_result.h"
#include "journal/records/number_text.h"

#include "ui_device_info_dialog.h"
#include "ui_driver_problem_dialog.h"
#include "ui_erase_recorder_dialog.h"

#include <QPushButton>

namespace resbok {

TForm15::TForm15(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm15>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm15"));
    // With the width fixed, the later adjustSize can only change the height.
    setFixedWidth(width());
    ui_->Diagnosis->hide();
    // There is no device manager here: the button shows what the computer sees of the recorder.
    connect(ui_->Button1, &QPushButton::clicked, this, [this] {
        ui_->Diagnosis->setText(diagnosis_.join(QLatin1Char('\n')));
        ui_->Diagnosis->show();
        // Comes after show(), because a layout leaves hidden widgets out of its size.
        adjustSize();
    });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
}

TForm15::~TForm15() = default;

// Hides text shown earlier, so a dialog used again starts closed; the new lines reach the label at
// the next click.
void TForm15::SetDiagnosis(const QStringList& lines)
{
    diagnosis_ = lines;
    ui_->Diagnosis->hide();
}

TForm24::TForm24(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm24>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm24"));
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
}

TForm24::~TForm24() = default;

void TForm24::Fill(const DeviceInfo& info)
{
    ui_->Label2->setText(info.model);
    ui_->Label4->setText(info.idText);
    ui_->Label6->setText(info.version);
    ui_->Label8->setText(info.memoryType);
    // A share the recorder could not give is never shown as a negative one.
    QString usage = info.memoryUsage >= 0 ? fixedText(info.memoryUsage, 2) + QLatin1Char('%') : QStringLiteral("okänt");
    // Zero counts as known. A share of 40 with 12 days left ends in "(ca 12 dagar kvar)"; with
    // daysLeft at -1 the share stands alone.
    if (info.memoryUsage >= 0 && info.daysLeft >= 0)
        usage += QStringLiteral(" (ca ") + QString::number(info.daysLeft) + QStringLiteral(" dagar kvar)");
    ui_->Label10->setText(usage);
    ui_->Label12->setText(info.gps);
    ui_->Button1->setFocus();
}

TForm6::TForm6(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm6>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm6"));
    connect(ui_->Button1, &QPushButton::clicked, this, [this] { done(mr::Yes); });
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::No); });
}

TForm6::~TForm6() = default;

// Call before each showing, as the focus may have been left on the Yes button; from here the space
// bar answers No.
void TForm6::Prepare()
{
    ui_->Button2->setFocus();
}

} // namespace resbok
