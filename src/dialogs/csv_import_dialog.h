#pragma once
// "Import av CSV-fil till Platseditorn" (TForm27): opens a place list in a chosen encoding and
// separator, shows its fields in a grid whose first row holds each column's field choice, and
// collects the defaults. The rows become places in the main window.

#include "dialogs/resbok_dialog.h"
#include "journal/places/place_editor.h"
#include "journal/places/place_import.h"
#include "platform/text_decoding.h"

#include <memory>
#include <vector>

namespace Ui {
class TForm27;
}
class QComboBox;

namespace resbok {

class TForm27 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm27(QWidget* parent = nullptr);
    ~TForm27() override;

    QString Filename;
    // One entry per grid column (grows with the grid): an index into CsvFieldNames().
    std::vector<int> FieldType;
    bool OEM = false;   // the last load used the OEM code page

    void Button1Click();   // "Öppna fil"
    void LoadFile();
    void ClearTable();
    void UpdateFields();
    void SetFieldType(int column, int type);

    platform::TextEncoding encoding() const;
    QChar separator() const;
    // The data rows of the grid (after the field row and the title row).
    std::vector<QStringList> rows() const;
    // The defaults; none when the default radius is not a whole number of 1 to 50,000 m.
    std::optional<CsvDefaults> defaults() const;
    QString loadError() const { return loadError_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fixStringGrid();
    void updateOk();
    void setColumns(int columns);
    int fixedRows() const;
    std::unique_ptr<Ui::TForm27> ui_;
    QString loadError_;
};

} // namespace resbok
