/*
 * Moves the quick purposes between a PurposeStringsStruct2 and the form's numbered widgets. The
 * buttons only end the dialog with their code; nothing reaches the caller's struct until
 * readPurposes is called.
 */
#include "dialogs/quick_purpose_dialog.h"

#include "dialogs/modal_result.h"
#include "ui_quick_purpose_dialog.h"

namespace resbok {

namespace {

// Callers use the result unchecked, so the form must hold an EditN and a ComboBoxN for each number
// from 1 to kQuickPurposeCount; n = 0 is Edit1.
template <typename T>
T* child(const QDialog& d, const QString& name)
{
    return d.findChild<T*>(name);
}

} // namespace

TForm9::TForm9(QWidget* parent) : ResbokDialog(parent), ui(std::make_unique<Ui::TForm9>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui->Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

TForm9::~TForm9() = default;

void TForm9::setPurposes(const PurposeStringsStruct2& p)
{
    for (int n = 0; n < kQuickPurposeCount; ++n) {
        child<QLineEdit>(*this, QStringLiteral("Edit%1").arg(n + 1))->setText(PurposeText(p, n));
        child<QComboBox>(*this, QStringLiteral("ComboBox%1").arg(n + 1))
            ->setCurrentIndex(int(PurposeActionOf(p.TravelType[std::size_t(n)])));
    }
    ui->ComboBox11->setCurrentIndex(int(PurposeActionOf(p.TravelType_X)));
    ui->Button2->setFocus();
}

void TForm9::readPurposes(PurposeStringsStruct2& p) const
{
    // A list without a choice has index -1; it is stored as 0, where the bare cast to a byte would
    // give 255.
    const auto index = [](const QComboBox* box) { return std::uint8_t(std::max(0, box->currentIndex())); };
    for (int n = 0; n < kQuickPurposeCount; ++n) {
        SetPurposeText(p, n, child<QLineEdit>(*this, QStringLiteral("Edit%1").arg(n + 1))->text());
        p.TravelType[std::size_t(n)] = index(child<QComboBox>(*this, QStringLiteral("ComboBox%1").arg(n + 1)));
    }
    p.TravelType_X = index(ui->ComboBox11);
}

} // namespace resbok
