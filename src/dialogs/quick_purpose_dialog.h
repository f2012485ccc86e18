#pragma once
// "Inställning snabbval ärende" (TForm9): the ten quick purposes with their travel-type changes,
// and the change applied when the user edits a purpose by hand.

#include "dialogs/resbok_dialog.h"
#include "journal/rules/purpose_strings.h"

#include <memory>

namespace Ui {
class TForm9;
}

namespace resbok {

class TForm9 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm9(QWidget* parent = nullptr);
    ~TForm9() override;

    // Texts into the edits, action bytes into the lists (unknown actions show "Ändra inte").
    void setPurposes(const PurposeStringsStruct2& p);
    // Texts and list indexes written back into p (its spare byte is kept).
    void readPurposes(PurposeStringsStruct2& p) const;

private:
    std::unique_ptr<Ui::TForm9> ui;
};

} // namespace resbok
