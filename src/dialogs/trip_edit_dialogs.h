#pragma once
// The small dialogs of the trip grid's commands: a stop inside a trip (TForm17), confirming a
// deletion (TForm20), a fill-up on a trip (TForm21), a fill-up by date and time (TForm38), a
// date and time within limits (TForm47) and a pay-station passage on a trip (TForm49). Each is
// filled with plain data, validates what is typed, and hands the values back; the main window
// changes the journal.

#include "dialogs/resbok_dialog.h"
#include "journal/pay/pay_passages.h"
#include "journal/records/resbok_struct.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class TForm17;
class TForm20;
class TForm21;
class TForm38;
class TForm47;
class TForm49;
} // namespace Ui

namespace resbok {

// "Mellanliggande stopp": OK (1) with a stop chosen, Avbryt gives Abort (3).
class TForm17 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm17(QWidget* parent = nullptr);
    ~TForm17() override;
    void Prepare(const QStringList& stops, double secondsOfTravel, double distance);
    int chosenStop() const;  // -1 none
    int stopMinutes() const;
    QWidget* widget(const char* name) const;
    void ComboBox1Change();
    void SpinEdit1Change();
    float SecondsOfTravel = 0;
    float Distance = 0;
private:
    std::unique_ptr<Ui::TForm17> ui_;
};

// "Radera data från körjournal": Ja (6) deletes, Nej (7) keeps.
class TForm20 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm20(QWidget* parent = nullptr);
    ~TForm20() override;
    void Prepare(std::size_t trips, double firstStart, double lastEnd, double metres);
    QWidget* widget(const char* name) const;
private:
    std::unique_ptr<Ui::TForm20> ui_;
};

// A fill-up's amount (above 0) and price per unit (0 or more), typed with the locale.
struct FillUpValues {
    float amount = 0;
    float cost = 0;
};
std::optional<FillUpValues> ParseFillUp(const QString& amount, const QString& cost);

// "Bränslepåfyllning": OK (1) stores, "Ta bort Bränslepåfyllning" Abort (3) removes, Cancel (2).
class TForm21 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm21(QWidget* parent = nullptr);
    ~TForm21() override;
    // Fuel names by fuel code; an existing fill-up fills the edits (two decimals) and, when its
    // named fuel is not among them, adds it to the list.
    void Prepare(const QStringList& fuelNames, std::optional<fuel_type> fuel, float amount, float cost);
    fuel_type chosenFuel() const;
    QWidget* widget(const char* name) const;
    void CheckEntries();
    bool GoodAmount = false;
    bool GoodCost = false;
    float amount = 0;
    float cost = 0;
private:
    std::unique_ptr<Ui::TForm21> ui_;
};

// One trip as the manual fill-up dialog sees it.
struct FillUpTrip {
    double start = 0;
    QString startName;
    bool filled = false;
    fuel_type fuel = gasoline91;
    float amount = 0;
    float cost = 0;
};

// "Manuell bränslepåfyllning": OK (1) stores a fill-up on trip `index`.
class TForm38 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm38(QWidget* parent = nullptr);
    ~TForm38() override;
    void Prepare(const QStringList& fuelNames, std::vector<FillUpTrip> trips);
    void UpdateDate();
    void DateTimePicker1Change();
    void UpdateIndex();
    void ComboBox1Change();
    void CheckEntries();
    fuel_type chosenFuel() const;
    QWidget* widget(const char* name) const;
    double MinDate = 0;
    double MaxDate = 0;
    float volume = 0;
    float price = 0;
    std::uint32_t index = 0;
private:
    std::unique_ptr<Ui::TForm38> ui_;
    std::vector<FillUpTrip> trips_;
    std::vector<std::uint32_t> dayTrips_;
    int listedFuels_ = 0;  // items of the fuel list before a record's own fuel
};

// "Välj datum och tid": OK (1) with a date and time between the limits (both included).
class TForm47 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm47(QWidget* parent = nullptr);
    ~TForm47() override;
    void Prepare(double value, double lowerLimit, double upperLimit);
    double chosen() const;
    QWidget* widget(const char* name) const;
    void CheckEntries();
    double LowerLimit = 0;
    double UpperLimit = 0;
private:
    std::unique_ptr<Ui::TForm47> ui_;
};

// "Lägg till betalstation på resan": OK (1) with a station chosen, Avbryt Abort (3).
class TForm49 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm49(QWidget* parent = nullptr);
    ~TForm49() override;
    void Prepare(std::vector<InBetweenBetalStopStruct> stops, double minTid, double maxTid, const QString& start,
                 const QString& slut, double distance);
    int chosenStation() const;
    double chosenTime() const;
    QWidget* widget(const char* name) const;
    void ComboBox1Change();
    void DateTimePicker1DateTimeChanged();
    void Validate();
    double MinTid = 0;
    double MaxTid = 0;
    QString Startpunkt;
    QString SlutPunkt;
    float Distance = 0;
private:
    std::unique_ptr<Ui::TForm49> ui_;
    std::vector<InBetweenBetalStopStruct> stops_;
    bool updating_ = false;
};

// The user's locale: date-time as text, km with one decimal ("12,3km").
QString TripDateTimeText(double dateTime);
QString KmText(double metres);

} // namespace resbok
