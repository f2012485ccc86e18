#pragma once
// "Körjournaldata utläst från enhetens minne" (TForm42): a journal as the recorder stores it,
// the decoded trips on the tab "Körjournal" and the stored points on "Poster" (hidden when the
// recorder keeps none), the selected row on the map above them. It only shows.

#include "dialogs/dialog_map.h"
#include "dialogs/resbok_dialog.h"

#include <QStringList>

#include <functional>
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

    // One grid's rows, each made as the grid reaches it.
    struct Rows {
        QStringList titles;
        std::size_t count = 0;
        std::function<QStringList(std::size_t)> row;
    };
    // progress(value, maximum): the bar of whoever shows it, from 0 to the grid's row count.
    using Progress = std::function<void(qint64 value, qint64 maximum)>;

    // Fills both grids, the progress bar following each as it fills; no point rows hide the tab
    // "Poster".
    void ShowLogg(const Rows& trips, const Rows& points, const Progress& progress = {});

    Ui::TForm42* ui() const { return ui_.get(); }
    DialogMap& Map() { return *map_; }

private:
    void selectTrip(int row);
    void selectPoint(int row);

    std::unique_ptr<Ui::TForm42> ui_;
    DialogMap* map_;
};

} // namespace resbok
