/*
 * Builds three read-only windows in code, without a form file. One shows a single record at a
 * time: SetRecords takes the caller's vector, and the spin box then picks the index that ShowPost
 * writes into fields and check boxes kept by caption. The other two are text grids that share the
 * helpers here: makeGrid fixes the columns, Fill replaces the rows, and AdjustWidth then sizes
 * columns and window. AdjustWidth measures the cells, so it belongs after Fill.
 */
#include "dialogs/journal_viewers.h"

#include "dialogs/modal_result.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace resbok {

namespace {

// The grid's own column count decides: a shorter row is padded with empty cells and extra texts
// are dropped. Refilling is possible because setItem deletes the item it replaces.
void fillGrid(QTableWidget* grid, const std::vector<QStringList>& rows)
{
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(c < rows[std::size_t(r)].size() ? rows[std::size_t(r)][c] : QString()));
}

// Each column fitted to its widest cell with a padding of 5; the sum of the widths, one more
// point per column.
int fitColumns(QTableWidget* grid)
{
    int sum = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        grid->resizeColumnToContents(c);
        // The width is measured afresh first, so repeated calls do not pile up the padding. A
        // column measured at 80 becomes 85 and adds 86 to the sum.
        grid->setColumnWidth(c, grid->columnWidth(c) + 5);
        sum += grid->columnWidth(c) + 1;
    }
    return sum;
}

// The window as wide as its grid's columns need, worked out from the columns, the row titles,
// the frame, a vertical scroll bar and the layout's margins: before the window is first shown the
// grid's own width is not yet its laid-out one. Never wider than the screen's free area.
void fitWindowToGrid(QWidget* window, QTableWidget* grid, int columnsWidth)
{
    // With columns of 600, a frame of 1 and a scroll bar of 17 this gives 619; layout margins of 9
    // on each side make it 637.
    int width = columnsWidth + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    if (!grid->verticalHeader()->isHidden())
        width += grid->verticalHeader()->sizeHint().width();
    if (const QLayout* layout = window->layout())
        width += layout->contentsMargins().left() + layout->contentsMargins().right();
    if (const QScreen* screen = window->screen())
        width = std::min(width, screen->availableGeometry().width());
    window->resize(width, window->height());
}

QTableWidget* makeGrid(QWidget* parent, const QStringList& titles)
{
    auto* grid = new QTableWidget(0, int(titles.size()), parent);
    grid->setObjectName(QStringLiteral("Grid1"));
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    return grid;
}

} // namespace

TForm40::TForm40(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm40"));
    setWindowTitle(tr("Körjournaldata"));
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Post:"), this));
    SpinBox1 = new QSpinBox(this);
    SpinBox1->setObjectName(QStringLiteral("SpinBox1"));
    top->addWidget(SpinBox1);
    top->addWidget(new QLabel(tr("Antal poster:"), this));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    top->addWidget(Label3);
    top->addStretch(1);
    outer->addLayout(top);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* grid = new QGridLayout(Panel1);
    // A default record supplies the captions. ShowPost looks the widgets up by caption, so
    // captions must be unique and the same for every record.
    const std::vector<RecordField> fields = RecordViewerFields(ResbokStruct {});
    int row = 0;
    for (std::size_t i = 0; i < fields.size(); ++i, ++row) {
        const int col = int(i % 2) * 2;
        // Two fields share a row, each as a caption and a box: field 5 lands in row 2 with its
        // caption in column 2 and its text in column 3.
        row = int(i / 2);
        grid->addWidget(new QLabel(fields[i].label, Panel1), row, col);
        auto* edit = new QLineEdit(Panel1);
        edit->setReadOnly(true);
        edit->setObjectName(fields[i].label);
        // Room for a place name or a date and time in full.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 28);
        grid->addWidget(edit, row, col + 1);
        fields_[fields[i].label] = edit;
    }
    // Rounded up so that an odd last field keeps its row: 7 fields fill rows 0 to 3 and the check
    // boxes start at row 4.
    row = int(fields.size() + 1) / 2;
    const auto flags = RecordViewerFlags(ResbokStruct {});
    for (std::size_t i = 0; i < flags.size(); ++i) {
        auto* box = new QCheckBox(flags[i].first, Panel1);
        grid->addWidget(box, row + int(i / 2), int(i % 2) * 2, 1, 2);
        flags_[flags[i].first] = box;
    }
    row += int(flags.size() + 1) / 2;
    NearStart = new QCheckBox(tr("Startpunkt är nära hem/arbete"), Panel1);
    NearEnd = new QCheckBox(tr("Slutpunkt är nära hem/arbete"), Panel1);
    grid->addWidget(NearStart, row, 0, 1, 2);
    grid->addWidget(NearEnd, row, 2, 1, 2);
    // A check box has no read-only mode, so the whole panel is disabled to keep the flags from
    // being clicked.
    Panel1->setEnabled(false);
    outer->addWidget(Panel1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const char* text : {"Spara", "Ångra"}) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    Avsluta = new QPushButton(tr("Avsluta"), this);
    Avsluta->setObjectName(QStringLiteral("Avsluta"));
    buttons->addWidget(Avsluta);
    outer->addLayout(buttons);

    connect(Avsluta, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(SpinBox1, &QSpinBox::valueChanged, this, &TForm40::SpinBox1Change);
}

void TForm40::SetRecords(const std::vector<ResbokStruct>* records, std::function<bool(float, float)> nearHomeWork)
{
    // Setting the range and value below can fire SpinBox1Change. With no records set it returns at
    // once, so it cannot read the earlier vector, which may be gone by then.
    records_ = nullptr;
    near_ = std::move(nearHomeWork);
    const int count = records ? int(records->size()) : 0;
    // Posts count from zero, so 3 records give 0 to 2; an empty list gives 0 to 0 rather than a
    // negative end.
    SpinBox1->setRange(0, std::max(0, count - 1));
    SpinBox1->setValue(0);
    Label3->setText(QString::number(count));
    records_ = records;
    if (count > 0)
        ShowPost(records->front());
    Avsluta->setFocus();
}

void TForm40::ShowPost(const ResbokStruct& record)
{
    for (const RecordField& f : RecordViewerFields(record)) {
        // at throws std::out_of_range for a caption the constructor did not see.
        QLineEdit* field = fields_.at(f.label);
        field->setText(f.text);
        field->setCursorPosition(0);  // a long name shows its beginning
    }
    for (const auto& [caption, on] : RecordViewerFlags(record))
        flags_.at(caption)->setChecked(on);
    NearStart->setChecked(near_ && near_(record.o_start_lat, record.o_start_lon));
    NearEnd->setChecked(near_ && near_(record.o_slut_lat, record.o_slut_lon));
}

void TForm40::SpinBox1Change()
{
    if (!records_)
        return;
    const int i = SpinBox1->value();
    // The caller owns the vector, so the index is checked against its size at this moment.
    if (i >= 0 && i < int(records_->size()))
        ShowPost((*records_)[std::size_t(i)]);
}

QString TForm40::FieldText(const QString& label) const
{
    const auto it = fields_.find(label);
    return it == fields_.end() ? QString() : it->second->text();
}

bool TForm40::FlagChecked(const QString& caption) const
{
    const auto it = flags_.find(caption);
    return it != flags_.end() && it->second->isChecked();
}

TForm43::TForm43(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm43"));
    setWindowTitle(tr("Datamappens körjournaler"));
    auto* outer = new QVBoxLayout(this);
    Grid1 = makeGrid(this, {tr("Namn"), tr("Registreringsnummer"), tr("Kategori"), tr("ID nummer"), tr("Filnamn"),
                            tr("Status")});
    outer->addWidget(Grid1);
    resize(600, 400);
}

void TForm43::Fill(const std::vector<DataFolderRow>& rows)
{
    std::vector<QStringList> cells;
    // The order must match the titles given to makeGrid in the constructor.
    for (const DataFolderRow& row : rows)
        cells.push_back({row.name, row.regNumber, row.category, row.id, row.file, row.status});
    fillGrid(Grid1, cells);
}

void TForm43::AdjustWidth()
{
    fitWindowToGrid(this, Grid1, fitColumns(Grid1));
}

TForm41::TForm41(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm41"));
    setWindowTitle(tr("Registreringar gjorda med appen för aktuell körjournal"));
    auto* outer = new QVBoxLayout(this);
    Grid1 = makeGrid(this, {tr("Tidpunkt"), tr("Mätarställning"), tr("Volym"), tr("Pris"), tr("Bränsletyp"),
                            tr("Fyllnadsgrad (%)"), tr("Restyp"), tr("Ärende"), tr("Platsnamn"), tr("Förare"),
                            tr("Information")});
    outer->addWidget(Grid1);
    resize(800, 500);
}

void TForm41::Fill(const std::vector<QStringList>& rows)
{
    fillGrid(Grid1, rows);
}

void TForm41::AdjustWidth()
{
    // Without rows the window keeps its size, 800 by 500 from the constructor unless it was
    // resized, instead of being fitted to the titles.
    if (Grid1->rowCount() == 0 || Grid1->columnCount() == 0)
        return;
    fitWindowToGrid(this, Grid1, fitColumns(Grid1));
}

} // namespace resbok
