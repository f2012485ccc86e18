#pragma once
// The place editor's dialogs: the radius adjustment (TForm26), the validity of a place
// (TForm37) and its dates and version (TForm51). Each takes plain data and gives it back; the
// main window changes the register.

#include "dialogs/resbok_dialog.h"
#include "journal/places/place_editor.h"

#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class TForm26;
class TForm37;
class TForm51;
} // namespace Ui

namespace resbok {

// "Justering av radie": grows or shrinks one place's circle and lets the user pick which of the
// places it then covers are erased.
class TForm26 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm26(QWidget* parent = nullptr);
    ~TForm26() override;

    // list: one row per place of the register (Distance filled, Keep set); names and radii in the
    // same order. The dialog marks the list while it is open.
    void Open(std::vector<PlacesAdjustStruct>* list, QStringList names, std::vector<std::int32_t> radii,
              std::uint32_t placeIndex, double radius);

    std::uint32_t PlaceIndex = 0;
    float radius = 0;

    void Button1Click();   // "Öka radie"
    void Button2Click();   // "Minska radie"
    void Button5Click();   // ">": to the remove list
    void Button6Click();   // "<": back to the keep list
    void Edit1Change();

private:
    void UpdateIncludedList();
    void UpdateListBoxes();
    void showRadius();
    void updateOk();

    std::unique_ptr<Ui::TForm26> ui_;
    std::vector<PlacesAdjustStruct>* list_ = nullptr;
    QStringList names_;
    std::vector<std::int32_t> radii_;
    std::vector<std::uint32_t> keepRows_, removeRows_;   // list rows behind each list box line
    bool showing_ = false;
};

// The validity of a place as the dialog shows and returns it.
struct PlaceValidity {
    std::uint8_t scope = 0;        // 0 all journals, 1 a group, 2 one journal
    std::uint8_t category = 0;
    std::uint64_t journalId = 0;
    double validFrom = 0;
    double validTo = 0;
};

struct ValidityChoices {
    QStringList journalNames;
    std::vector<std::uint64_t> journalIds;
    QStringList groupNames;        // the groups in use, in group order
    std::vector<std::uint8_t> groupIds;
};

// "Inställning av platsens giltighet".
class TForm37 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm37(QWidget* parent = nullptr);
    ~TForm37() override;

    void Open(const PlaceValidity& validity, const ValidityChoices& choices);
    // What OK stores: scope, group and journal (each only when its list has a choice), the
    // from date at 00:00 or 0, the to date at 23:59:59.999 or 2999-12-31.
    PlaceValidity Result(const PlaceValidity& before) const;
    void ValidateData();

private:
    std::unique_ptr<Ui::TForm37> ui_;
    ValidityChoices choices_;
    bool validating_ = false;
};

// "Ytterligare plats information".
class TForm51 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm51(QWidget* parent = nullptr);
    ~TForm51() override;
    void Open(double created, double firstVisit, double modified, std::uint64_t version);

private:
    std::unique_ptr<Ui::TForm51> ui_;
};

} // namespace resbok
