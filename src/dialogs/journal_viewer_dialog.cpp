#include "dialogs/journal_viewer_dialog.h"

#include "ui_journal_viewer_dialog.h"

namespace resbok {

namespace {

void fill(QTableWidget* grid, const QStringList& titles, const std::vector<QStringList>& rows)
{
    grid->clear();
    grid->setColumnCount(static_cast<int>(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(static_cast<int>(r), c, new QTableWidgetItem(rows[r][c]));
    grid->resizeColumnsToContents();
    if (!rows.empty())
        grid->selectRow(0);
}

} // namespace

TForm42::TForm42(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm42>())
{
    ui_->setupUi(this);
}

TForm42::~TForm42() = default;

void TForm42::ShowLogg(const QStringList& tripTitles, const std::vector<QStringList>& trips,
                       const QStringList& pointTitles, const std::vector<QStringList>& points)
{
    fill(ui_->Grid1, tripTitles, trips);
    fill(ui_->Grid2, pointTitles, points);
    ui_->TabControl1->setTabVisible(1, !points.empty());
    ui_->TabControl1->setCurrentIndex(0);
}

} // namespace resbok
