#pragma once
// "Välj önskad betalstation för att se pris vid vald tidpunkt" (TForm48): the price the loaded
// pay-station tables give for one station at a chosen date and time. It reads the tables and
// changes nothing.

#include "dialogs/resbok_dialog.h"
#include "journal/pay/pay_tables.h"

#include <QDateTime>

class QComboBox;
class QDateEdit;
class QLabel;
class QTimeEdit;

namespace resbok {

// The price text of station `station` (table index, -1 none chosen) at `when`: the whole
// kronor followed by "kr", or empty when no station is chosen.
QString PriceTestText(const PayTables& tables, int station, const QDateTime& when);

class TForm48 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm48(QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;  // "Betalstation"
    QDateEdit* DateEdit1 = nullptr;  // "Datum"
    QTimeEdit* TimeEdit1 = nullptr;  // "Klockslag"
    QLabel* Label5 = nullptr;        // "Beräknat pris"

    // The stations of the tables in table order, date and time set to now, no station chosen.
    void Fill(const PayTables& tables, const QDateTime& now);
    void UpdatePrice();

private:
    const PayTables* tables_ = nullptr;
};

} // namespace resbok
