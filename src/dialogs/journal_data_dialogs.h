#pragma once
// The dialogs that guard work on whole journals: erasing old trips from the program (TForm7),
// archiving old trips (TForm10) and the question about an existing archive file (TForm11), the
// scope of an extra copy (TForm18), an archive of another recorder (TForm23), a journal file
// that does not read (TForm36) and restoring a journal from the daily backups (TForm50). Each
// takes plain data and hands back the user's choice; the main window does the work.

#include "dialogs/resbok_dialog.h"
#include "journal/journals/journal_archive.h"

#include <QDate>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TForm7;
class TForm10;
class TForm11;
class TForm18;
class TForm23;
class TForm36;
class TForm50;
} // namespace Ui

namespace resbok {

// Date-time texts in the user's short formats.
QString ShortDateText(double dateTime);
QString DateTimeText(double dateTime);

// "Radera körjournaldata från programmet": Continue (11) erases the trips before the chosen day,
// Abort (3) stops.
class TForm7 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm7(QWidget* parent = nullptr);
    ~TForm7() override;
    // The journal's trip count, first start and last end; countBefore gives the number of trips
    // that start before a day.
    void Prepare(std::size_t count, double firstStart, double lastEnd,
                 std::function<std::size_t(const QDate&)> countBefore);
    QDate chosenDay() const;
    void DatePicker1DateSelected();
private:
    std::unique_ptr<Ui::TForm7> ui_;
    std::function<std::size_t(const QDate&)> countBefore_;
};

// "Arkivera körjournaldata": OK (1) archives the trips up to and including the chosen day.
class TForm10 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm10(QWidget* parent = nullptr);
    ~TForm10() override;
    void Prepare(double firstStart, double lastEnd);
    QDate chosenDay() const;
private:
    std::unique_ptr<Ui::TForm10> ui_;
};

// "Arkivfilen finns redan": "Ersätt data" sets Replace; anything else leaves both flags clear.
class TForm11 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm11(QWidget* parent = nullptr);
    ~TForm11() override;
    void Prepare();
    bool Append = false;
    bool Replace = false;
private:
    std::unique_ptr<Ui::TForm11> ui_;
};

// Scope of an extra copy: OK (1) with "Allt" or "Endast enligt vald period", Cancel (2).
class TForm18 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm18(QWidget* parent = nullptr);
    ~TForm18() override;
    void Prepare();
    bool periodOnly() const;
private:
    std::unique_ptr<Ui::TForm18> ui_;
};

// An archive of another recorder: Continue (11) merges it, Yes (6) opens it as a journal of its
// own (offered only while no recorder is connected), Abort (3) stops.
class TForm23 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm23(QWidget* parent = nullptr);
    ~TForm23() override;
    void Prepare(quint64 archiveId, quint64 activeId, bool recorderConnected);
private:
    std::unique_ptr<Ui::TForm23> ui_;
};

// A journal file that does not read: Retry (4) reads it again, Abort (3) gives up.
class TForm36 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm36(QWidget* parent = nullptr);
    ~TForm36() override;
    void Prepare(const QString& file, const QString& reason);
    QString FileName;
private:
    std::unique_ptr<Ui::TForm36> ui_;
};

// Restoring a journal from the daily backups: OK (1) restores the backup of the selected row.
class TForm50 final : public ResbokDialog {
    Q_OBJECT
public:
    explicit TForm50(QWidget* parent = nullptr);
    ~TForm50() override;
    // One combo line per journal; the open journal's line (or a single line) is selected.
    void Prepare(RestoreData data, quint64 openId);
    void ComboBox1Change();
    void UpdateGrid();
    void Grid1SelectCell(int row);
    // The backup shown in the selected row, among the chosen journal's backups in list order.
    std::optional<RestoreStruct> selectedBackup() const;
    const IDStruct* chosenJournal() const;
    bool Updating = false;
    int SelectedRow = -1;
private:
    std::unique_ptr<Ui::TForm50> ui_;
    RestoreData data_;
};

} // namespace resbok
