/*
 * Turns a delimited text file into a preview grid and gives the caller the grid's data rows and a
 * set of default values. Opening a file stores its name, and each change of encoding, separator or
 * check box reads that file again, so the grid is rebuilt from disk and never converted in place.
 * Row 0 holds one combo box per column, a title row may follow, and data begins at fixedRows().
 * The choices live in FieldType, which outlasts the combo boxes, so a reload keeps what was
 * picked. OK depends on the defaults alone, not on a file being loaded.
 */
#include "dialogs/csv_import_dialog.h"

#include "dialogs/modal_result.h"
#include "platform/bounded_file.h"
#include "platform/file_chooser.h"
#include "ui_csv_import_dialog.h"

#include <QEvent>
#include <QHeaderView>

namespace resbok {

TForm27::TForm27(QWidget* parent) : ResbokDialog(parent), ui_(std::make_unique<Ui::TForm27>())
{
    ui_->setupUi(this);
    setObjectName(QStringLiteral("TForm27"));
    setMinimumSize(999, 504);
    ui_->ComboBox2->addItems({QStringLiteral("Standard"), QStringLiteral("Ascii"), QStringLiteral("BigEndian Unicode"),
                              QStringLiteral("Unicode"), QStringLiteral("UTF7"), QStringLiteral("UTF8"),
                              QStringLiteral("OEM")});
    ui_->ComboBox5->addItems({QStringLiteral("kommatecken"), QStringLiteral("semikolon"), QStringLiteral("tab")});
    ui_->ComboBox1->addItems(PlaceTravelTypeNames());
    ui_->ComboBox4->addItems({QStringLiteral("Före"), QStringLiteral("Efter")});
    ui_->StringGrid1->horizontalHeader()->hide();
    ui_->StringGrid1->verticalHeader()->hide();
    ui_->StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui_->StringGrid1->viewport()->installEventFilter(this);
    connect(ui_->Button1, &QPushButton::clicked, this, &TForm27::Button1Click);
    // Connected after the combo boxes are filled: adding the first item moves the index from -1 to
    // 0, which would otherwise run LoadFile during construction.
    connect(ui_->ComboBox2, &QComboBox::currentIndexChanged, this, &TForm27::LoadFile);
    connect(ui_->ComboBox5, &QComboBox::currentIndexChanged, this, &TForm27::LoadFile);
    connect(ui_->CheckBox1, &QCheckBox::toggled, this, &TForm27::LoadFile);
    connect(ui_->CheckBox2, &QCheckBox::toggled, this, &TForm27::LoadFile);
    connect(ui_->Edit1, &QLineEdit::textChanged, this, &TForm27::updateOk);
    connect(ui_->Button2, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(ui_->Button3, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
    ClearTable();
    updateOk();
}

// OK only while the default radius is one a place may have.
void TForm27::updateOk()
{
    ui_->Button2->setEnabled(defaults().has_value());
}

TForm27::~TForm27() = default;

// Row 0 is the field choices; with the check box on, row 1 holds the titles, so data starts at row
// 2 instead of 1.
int TForm27::fixedRows() const
{
    return ui_->CheckBox1->isChecked() ? 2 : 1;
}

void TForm27::Button1Click()
{
    const QString file = platform::Files().OpenFile(this, tr("Öppna CSV-fil"), QString(),
                                                    tr("CSV (*.csv);;text (*.txt)"));
    // A cancelled chooser leaves the earlier file name and its grid as they were.
    if (file.isEmpty())
        return;
    Filename = file;
    LoadFile();
}

// Widens the grid and gives only the added columns a combo box. FieldType grows but is never
// shortened, so the choice for column 7 survives a load of a narrower file and returns with the
// next wide one.
void TForm27::setColumns(int columns)
{
    QTableWidget* grid = ui_->StringGrid1;
    const int before = grid->columnCount();
    grid->setColumnCount(columns);
    if (static_cast<int>(FieldType.size()) < columns)
        FieldType.resize(static_cast<std::size_t>(columns), CsvIgnore);   // new columns: "Importera ej"
    for (int c = before; c < columns; ++c) {
        auto* choice = new QComboBox(grid);
        choice->addItems(CsvFieldNames());
        choice->setObjectName(QStringLiteral("FieldChoice%1").arg(c));
        // Connected after addItems, or the jump to index 0 would overwrite the choice kept in
        // FieldType for this column.
        connect(choice, &QComboBox::currentIndexChanged, this, [this, c](int index) { SetFieldType(c, index); });
        grid->setCellWidget(0, c, choice);
    }
}

// Leaves five columns, the fixed rows and one blank data row.
void TForm27::ClearTable()
{
    QTableWidget* grid = ui_->StringGrid1;
    grid->clearContents();
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->removeCellWidget(0, c);
    // Going down to no columns makes setColumns see a count of 0 before it and build fresh combo
    // boxes for all five. The row count has to be set first, as those boxes are placed in row 0.
    grid->setColumnCount(0);
    grid->setRowCount(fixedRows() + 1);
    setColumns(5);
    UpdateFields();
    fixStringGrid();
}

// Ignores a column outside the vector; a type outside the field names, such as the -1 of a combo
// box with no selection, is stored as CsvIgnore.
void TForm27::SetFieldType(int column, int type)
{
    if (column < 0 || column >= static_cast<int>(FieldType.size()))
        return;
    FieldType[static_cast<std::size_t>(column)] = type >= 0 && type < CsvFieldNames().size() ? type : CsvIgnore;
}

void TForm27::UpdateFields()
{
    for (int c = 0; c < ui_->StringGrid1->columnCount(); ++c) {
        if (auto* choice = qobject_cast<QComboBox*>(ui_->StringGrid1->cellWidget(0, c))) {
            // Without the blocker, setting the index would call SetFieldType and write to
            // FieldType while it is being shown.
            const QSignalBlocker quiet(choice);
            choice->setCurrentIndex(FieldType[static_cast<std::size_t>(c)]);
        }
    }
}

// The table follows the order of the items added to ComboBox2, so both must change together: item
// 2 is UTF-16 big-endian and item 3 little-endian. An index of -1 is clamped to the first entry.
platform::TextEncoding TForm27::encoding() const
{
    using platform::TextEncoding;
    static const TextEncoding byItem[] {TextEncoding::Ansi,  TextEncoding::Ascii, TextEncoding::Utf16BE,
                                        TextEncoding::Utf16LE, TextEncoding::Utf7, TextEncoding::Utf8,
                                        TextEncoding::Oem};
    return byItem[std::clamp(ui_->ComboBox2->currentIndex(), 0, 6)];
}

// Tied in the same way to the order of ComboBox5: index 1 gives the semicolon.
QChar TForm27::separator() const
{
    static const CsvSeparator bySelection[] {CsvSeparator::Comma, CsvSeparator::Semicolon, CsvSeparator::Tab};
    return CsvSeparatorChar(bySelection[std::clamp(ui_->ComboBox5->currentIndex(), 0, 2)]);
}

// Reads, decodes and parses the stored file, then fills the grid. A failure at one of these steps
// sets loadError_ and returns with the grid empty.
void TForm27::LoadFile()
{
    // Done before the file name is checked, so the title check box also changes the number of
    // fixed rows when no file is open.
    ClearTable();
    loadError_.clear();
    if (Filename.isEmpty())
        return;
    // Only a regular file of a place list's size: a FIFO or a device would never end.
    const platform::BoundedRead read = platform::ReadRegularFile(Filename, kCsvFileMaxBytes);
    if (!read) {
        loadError_ = tr("Kunde inte läsa filen ") + Filename + QStringLiteral(": ") + read.error;
        return;
    }
    OEM = encoding() == platform::TextEncoding::Oem;
    const std::optional<QString> text = platform::DecodeText(read.bytes, encoding());
    if (!text) {
        loadError_ = tr("Filen kan inte läsas med den valda avkodningen (%1): ").arg(ui_->ComboBox2->currentText())
            + Filename;
        return;
    }
    const CsvTable table = ParseCsv(*text, separator(), ui_->CheckBox1->isChecked(), ui_->CheckBox2->isChecked());
    if (!table.error.isEmpty()) {
        loadError_ = tr("Filen kan inte importeras: ") + Filename + QStringLiteral("\r\n\r\n") + table.error;
        return;
    }
    // Neither titles nor rows is no error: the cleared grid stays and loadError_ is empty.
    if (table.rows.empty() && table.titles.isEmpty())
        return;
    QTableWidget* grid = ui_->StringGrid1;
    const int fixed = fixedRows();
    // With titles on and 10 data rows the grid gets 12 rows, and data row 0 lands in grid row 2.
    grid->setRowCount(fixed + static_cast<int>(table.rows.size()));
    // ClearTable has just left five columns, so a three-column file still shows five and an
    // eight-column file gains three.
    setColumns(std::max(table.columns, grid->columnCount()));
    for (int c = 0; c < table.titles.size(); ++c)
        grid->setItem(1, c, new QTableWidgetItem(table.titles[c]));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        for (int c = 0; c < row.size(); ++c)
            grid->setItem(fixed + static_cast<int>(r), c, new QTableWidgetItem(row[c]));
    }
    // Combo boxes made by setColumns stand at index 0 until the kept choices are put back here.
    UpdateFields();
    fixStringGrid();
}

// Reads the data back from the grid. Each returned row is as long as the grid is wide, with empty
// strings where a short line left no item.
std::vector<QStringList> TForm27::rows() const
{
    std::vector<QStringList> out;
    const QTableWidget* grid = ui_->StringGrid1;
    for (int r = fixedRows(); r < grid->rowCount(); ++r) {
        QStringList row;
        bool any = false;
        for (int c = 0; c < grid->columnCount(); ++c) {
            const QTableWidgetItem* item = grid->item(r, c);
            row << (item ? item->text() : QString());
            // What counts is that an item exists, not its text: a row of empty fields is kept,
            // while the blank row left by ClearTable has no items and is skipped.
            any = any || item;
        }
        if (any)
            out.push_back(row);
    }
    return out;
}

// The radius is the only input that can make this fail; surrounding spaces are accepted, an empty
// or non-numeric text is not. The other texts are passed on as typed.
std::optional<CsvDefaults> TForm27::defaults() const
{
    bool ok = false;
    const int radius = ui_->Edit1->text().trimmed().toInt(&ok);
    if (!ok || radius < kPlaceMinRadius || radius > kPlaceMaxRadius)
        return std::nullopt;
    CsvDefaults d;
    d.radius = radius;
    d.travelType = std::max(ui_->ComboBox1->currentIndex(), 0);
    d.name = ui_->Edit2->text();
    d.description = ui_->Edit3->text();
    d.address = ui_->Edit4->text();
    d.zip = ui_->Edit5->text();
    d.city = ui_->Edit6->text();
    d.country = ui_->Edit7->text();
    d.fixedName = ui_->Edit8->text();
    // No selection counts as the first item, so only index 1 puts the fixed name after.
    d.fixedBefore = ui_->ComboBox4->currentIndex() != 1;
    return d;
}

// Divides the viewport evenly with a floor of 60 pixels: 900 pixels over 5 columns gives 180 each,
// over 20 columns 45 becomes 60 and the grid scrolls. The minimum of one column avoids a division
// by zero.
void TForm27::fixStringGrid()
{
    QTableWidget* grid = ui_->StringGrid1;
    const int columns = std::max(grid->columnCount(), 1);
    const int width = std::max(grid->viewport()->width() / columns, 60);
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, width);
}

// The columns share the grid's own width whenever it changes: the dialog's resize comes before
// its grid has taken its new size (at the first show the grid still had its initial one).
bool TForm27::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui_->StringGrid1->viewport() && event->type() == QEvent::Resize)
        fixStringGrid();
    return ResbokDialog::eventFilter(watched, event);
}

} // namespace resbok
