#pragma once
// The support window's read-only looks at journals: every stored field of one record of the
// open journal (TForm40 "Körjournaldata") and the journals of the data folder with the state of
// their files (TForm43 "Datamappens körjournaler"), the drivers' app reports of the open journal
// (TForm41).

#include "dialogs/resbok_dialog.h"
#include "journal/journals/support_checks.h"

#include <functional>
#include <map>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace resbok {

class TForm40 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm40(QWidget* parent = nullptr);

    QSpinBox* SpinBox1 = nullptr;     // "Post:"
    QLabel* Label3 = nullptr;         // "Antal poster:"
    QWidget* Panel1 = nullptr;        // the fields, read-only
    QPushButton* Avsluta = nullptr;
    QCheckBox* NearStart = nullptr;   // "Startpunkt är nära hem/arbete"
    QCheckBox* NearEnd = nullptr;     // "Slutpunkt är nära hem/arbete"

    // The records shown (kept by the caller while the viewer is open) and the home/work test;
    // an empty test leaves both near-boxes unchecked.
    void SetRecords(const std::vector<ResbokStruct>* records, std::function<bool(float lat, float lon)> nearHomeWork);
    void ShowPost(const ResbokStruct& record);
    void SpinBox1Change();
    QString FieldText(const QString& label) const;
    bool FlagChecked(const QString& caption) const;

private:
    const std::vector<ResbokStruct>* records_ = nullptr;
    std::function<bool(float, float)> near_;
    std::map<QString, QLineEdit*> fields_;
    std::map<QString, QCheckBox*> flags_;
};

class TForm43 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm43(QWidget* parent = nullptr);

    QTableWidget* Grid1 = nullptr;

    void Fill(const std::vector<DataFolderRow>& rows);
    // Every column as wide as its widest cell, and the window as wide as the columns.
    void AdjustWidth();
};

// "Registreringar gjorda med appen för aktuell körjournal": one row per app report, eleven columns
// from "Tidpunkt" to "Information".
class TForm41 final : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm41(QWidget* parent = nullptr);

    QTableWidget* Grid1 = nullptr;

    void Fill(const std::vector<QStringList>& rows);
    // With rows and columns: every column as wide as its widest cell, and the window as wide as
    // the columns.
    void AdjustWidth();
};

} // namespace resbok
