#pragma once
// The group dialogs: TForm30 lists the journal groups and the journals, creates and deletes
// groups, moves marked journals into a group and copies the journal list to the clipboard;
// TForm31 asks for a new group's name.

#include "dialogs/resbok_dialog.h"

#include <QStringList>

#include <memory>

namespace Ui {
class TForm30;
class TForm31;
}

namespace resbok {

// What the group dialog needs of the main window's journal list and group table.
class GroupActions {
public:
    virtual ~GroupActions() = default;
    virtual QStringList GroupNames() = 0;        // groups in use, in table order
    virtual QStringList JournalLines() = 0;      // the sorted journal list, one line per journal
    virtual bool AddCategory(const QString& name) = 0;
    virtual bool DeleteCategory(const QString& name) = 0;
    virtual void SaveCategory() = 0;
    // groupRow: 0 the standard group, else the row of the group's name in the dialog's list.
    virtual bool MoveLoggToCategory(int loggIndex, int groupRow, const QString& groupName) = 0;
    virtual QString ClipboardList() = 0;
    virtual void ShowErrorDialog(const QString& text) = 0;
    virtual void ShowInfoDialog(const QString& text) = 0;
};

class TForm31 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm31(QWidget* parent = nullptr);
    ~TForm31() override;
    void Prepare();
    // OK only while the trimmed name is one a group can have.
    void Edit1Change();
    QString Name() const;
    Ui::TForm31* ui() const { return ui_.get(); }

private:
    std::unique_ptr<Ui::TForm31> ui_;
};

class TForm30 : public ResbokDialog {
    Q_OBJECT

public:
    explicit TForm30(GroupActions& actions, QWidget* parent = nullptr);
    ~TForm30() override;

    // Both lists filled, the focus on "Avsluta".
    void Prepare();
    void UpdateListBox1();
    void UpdateListBox2();
    void ListBox1Change();
    void ListBox2Change();
    void Button1Click();  // "Ny Grupp"
    void Button2Click();  // "Ta bort Grupp"
    void Button3Click();  // "Flytta Markerade till Grupp"
    void Button5Click();  // "Skapa Lista till utklipp"

    Ui::TForm30* ui() const { return ui_.get(); }

private:
    int selectedGroupRow() const;
    int markedCount() const;
    GroupActions& actions_;
    std::unique_ptr<Ui::TForm30> ui_;
    TForm31* nameDialog_ = nullptr;
};

} // namespace resbok
