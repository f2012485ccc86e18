/*
 * Shows what a pay station charges at a chosen moment and works it out again whenever station,
 * date or time changes. Fill keeps only the address of the tables, so they must outlive the
 * dialog's use and keep their order, since a combo box row is used directly as the table index.
 * Before the first Fill nothing is calculated.
 */
#include "dialogs/price_test_dialog.h"

#include "journal/records/date_time.h"
#include "journal/pay/pay_price.h"
#include "journal/records/text_field.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QTimeEdit>

namespace resbok {

QString PriceTestText(const PayTables& tables, int station, const QDateTime& when)
{
    // The upper check covers an index beyond the table, as the lower one covers -1.
    if (station < 0 || station >= int(tables.paystation.size()))
        return {};
    // The station only names its schedule; the price comes from that schedule and the time. A
    // price of 25 reads "25kr", without a space.
    const std::int32_t price = CalcPrice(tables, tables.paystation[std::size_t(station)].pay_schedule, fromQDateTime(when));
    return QString::number(price) + QStringLiteral("kr");
}

TForm48::TForm48(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm48"));
    setWindowTitle(tr("Välj önskad betalstation för att se pris vid vald tidpunkt"));
    auto* form = new QFormLayout(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(320);
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setCalendarPopup(true);
    TimeEdit1 = new QTimeEdit(this);
    TimeEdit1->setObjectName(QStringLiteral("TimeEdit1"));
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    form->addRow(tr("Betalstation"), ComboBox1);
    form->addRow(tr("Datum"), DateEdit1);
    form->addRow(tr("Klockslag"), TimeEdit1);
    form->addRow(tr("Beräknat pris"), Label5);
    // Comes after the rows, because the size hint is worked out from them.
    setFixedSize(sizeHint());
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm48::UpdatePrice);
    connect(DateEdit1, &QDateEdit::dateChanged, this, &TForm48::UpdatePrice);
    connect(TimeEdit1, &QTimeEdit::timeChanged, this, &TForm48::UpdatePrice);
}

void TForm48::Fill(const PayTables& tables, const QDateTime& now)
{
    tables_ = nullptr;  // no price while the fields are set
    ComboBox1->clear();
    DateEdit1->setDate(now.date());
    TimeEdit1->setTime(now.time());
    Label5->clear();
    for (const paystruct& p : tables.paystation)
        ComboBox1->addItem(WcharToStr(p.name));
    // The first addItem selected row 0; this clears the choice while tables_ is still null, so no
    // price appears.
    ComboBox1->setCurrentIndex(-1);
    tables_ = &tables;
}

void TForm48::UpdatePrice()
{
    if (!tables_)
        return;
    // Changing the date with no station chosen passes -1 and leaves the label empty.
    Label5->setText(PriceTestText(*tables_, ComboBox1->currentIndex(), QDateTime(DateEdit1->date(), TimeEdit1->time())));
}

} // namespace resbok
