#pragma once
// "Körjournaldata utläst från enhetens minne" (TForm42): a journal as the recorder stores it,
// the decoded trips on the tab "Körjournal" and the stored points on "Poster" (hidden when the
// recorder keeps none), the selected row on the map above them. It only shows.

#include "dialogs/dialog_map.h"
#include "dialogs/resbok_dialog.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace Ui {
class TForm42;
}

namespace resbok {

class TForm42 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm42(QWidget* parent = nullptr);
    ~TForm42() override;

    // Fills both grids; no point rows hide the tab "Poster".
    void ShowLogg(const QStringList& tripTitles, const std::vector<QStringList>& trips, const QStringList& pointTitles,
                  const std::vector<QStringList>& points);

    Ui::TForm42* ui() const { return ui_.get(); }
    DialogMap& Map() { return *map_; }

private:
    void selectTrip(int row);
    void selectPoint(int row);

    std::unique_ptr<Ui::TForm42> ui_;
    DialogMap* map_;
};

} // namespace resbok
