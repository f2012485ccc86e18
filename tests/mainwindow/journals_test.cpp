// The journal combo, switching and closing, groups, the journal password: a real main window on
// a data folder with journals written from the documented byte layout.

#include "form_fixture.h"

#include "journal/records/text_field.h"
#include "journal/rules/work_days.h"
#include "platform/settings_store.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QComboBox>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <future>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace journals_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kAlfa = 0xA1, kBeta = 0xB2, kSkyddad = 0xC3;

QString fileName(quint64 id)
{
    return QStringLiteral("Log_%1.bin").arg(QStringLiteral("%1").arg(id, 16, 16, QLatin1Char('0')).toUpper());
}

// The purpose text of trip `trip` in a journal file (header 380 bytes, purpose at 1064).
QString purposeOf(const QString& path, int trip)
{
    const QByteArray data = fixture::unzip(path)["ResbokData.bin"];
    const QByteArray field = data.mid(380 + trip * 3176 + 1064, 2048);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(field.constData()));
}

// The little-endian 32-bit value at `at`.
quint32 u32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}

void putU32(QByteArray& b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A one-entry archive whose directory and local header record `size` as the unpacked size.
void recordUnpackedSize(QByteArray& zip, quint32 size)
{
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    const qsizetype central = qsizetype(u32(zip, end + 16));
    putU32(zip, central + 24, size);
    putU32(zip, qsizetype(u32(zip, central + 42)) + 22, size);
}

// The packed bytes of a one-entry archive spoilt shortly before their end: the start of the
// content (the header) still unpacks, the rest does not.
void damageBody(QByteArray& zip)
{
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    const qsizetype central = qsizetype(u32(zip, end + 16));
    for (qsizetype i = central - 40; i < central - 30; ++i)
        zip[i] = char(zip[i] ^ 0x5A);
}

class JournalsTest : public FormTest {
protected:
    void journal(quint64 id, const QString& name, int trips, const QString& password = {}, std::uint8_t category = 0)
    {
        fixture::HeaderSpec h;
        h.id = id;
        h.name = name;
        h.password = password;
        h.category = category;
        h.numRecords = trips;
        QByteArray data = fixture::headerBytes(h);
        for (int i = 0; i < trips; ++i)
            data += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8 + i), 30));
        ASSERT_TRUE(fixture::writeFile(path(fileName(id)), fixture::zipOf({{"ResbokData.bin", data}})));
    }
    QString path(const QString& name) const { return data.path() + "/" + name; }
    QString lockOf(TForm1& form, quint64 id) const { return path(LogLockName(id, form.ComputerAndUser)); }

    // Chooses a journal in the combo as the user does and waits for the switch to end.
    void choose(TForm1& form, int index)
    {
        form.ComboBox1->setCurrentIndex(index);
        test::WaitFor([&] { return !form.FResbokSwitching && !form.ChangeInProgress; });
        ASSERT_FALSE(form.FResbokSwitching);
        EXPECT_TRUE(form.MainLayout->isEnabled());
    }
    int indexOf(TForm1& form, quint64 id) { return form.LoggList.indexOf(id); }
    bool shownError(const QString& part)
    {
        for (const ShownDialog& d : dialogs->shown)
            if (d.text.contains(part))
                return true;
        return false;
    }
};

} // namespace

TEST_F(JournalsTest, ListShowsReadableJournalsByGroupAndName)
{
    ASSERT_TRUE(fixture::writeFile(path("Category.dat"), "Pool\r\n"));
    journal(kBeta, "Beta", 1);
    journal(kAlfa, "alfa", 1);
    journal(0xD4, "Alfa", 1, {}, 1);  // in group Pool
    journal(0xD5, "Alfa", 1);         // same name as the next, another car
    ASSERT_TRUE(fixture::writeFile(path(fileName(0xE5)), "trasig"));
    auto form = Started();

    QStringList items;
    for (int i = 0; i < form->ComboBox1->count(); ++i)
        items << form->ComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList {"Alfa", "Beta", "alfa", "Alfa"}));
    EXPECT_EQ(form->LoggList.entries()[3].ID, 0xD4u);
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->ResbokNameForID(kBeta), "Beta");
}

TEST_F(JournalsTest, SwitchSavesTheOldJournalAndOpensTheNewOne)
{
    journal(kAlfa, "Alfa", 2);
    journal(kBeta, "Beta", 3);
    auto form = Started();
    choose(*form, indexOf(*form, kAlfa));
    ASSERT_EQ(form->Journal.ActiveUnit, kAlfa);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_EQ(form->ComboBox1->currentText(), "Alfa");
    EXPECT_TRUE(QFile::exists(lockOf(*form, kAlfa)));

    StrToWchar(form->Journal.ResbokData[1].purpose, QStringLiteral("Kundbesök"));
    form->Journal.MustSaveResbokData = true;
    // The window's thread only starts the switch: the save and the load run on a worker, which
    // can end only through the event loop, so the window is still switching and disabled here.
    form->ComboBox1->setCurrentIndex(indexOf(*form, kBeta));
    EXPECT_TRUE(form->FResbokSwitching);
    EXPECT_FALSE(form->MainLayout->isEnabled());
    EXPECT_FALSE(form->ComboBox1->isEnabled());
    choose(*form, indexOf(*form, kBeta));
    EXPECT_EQ(form->Journal.ActiveUnit, kBeta);
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
    EXPECT_EQ(purposeOf(path(fileName(kAlfa)), 1), "Kundbesök");
    EXPECT_FALSE(QFile::exists(lockOf(*form, kAlfa)));
    EXPECT_TRUE(QFile::exists(lockOf(*form, kBeta)));
    EXPECT_TRUE(form->ComboBox1->isEnabled());

    // The open journal's own entry, or any entry while a recorder is attached: nothing happens.
    form->ComboBox1Change();
    EXPECT_FALSE(form->FResbokSwitching);
    form->ConnectStatus = TForm1::Connected;
    form->ComboBox1->setCurrentIndex(indexOf(*form, kAlfa));
    EXPECT_FALSE(form->FResbokSwitching);
    EXPECT_EQ(form->Journal.ActiveUnit, kBeta);

    // Refilling the combo selects the journal asked for; 0 selects none, whatever is open.
    form->UpdateComboBox(0);
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_TRUE(form->ComboBox1->currentText().isEmpty());
    form->UpdateComboBox(kAlfa);
    EXPECT_EQ(form->ComboBox1->currentIndex(), indexOf(*form, kAlfa));
    EXPECT_EQ(form->Journal.ActiveUnit, kBeta);
}

TEST_F(JournalsTest, FailedSaveKeepsTheOldJournalOpenAndTheComboOnIt)
{
    journal(kAlfa, "Alfa", 2);
    journal(kBeta, "Beta", 3);
    auto form = Started();
    choose(*form, indexOf(*form, kAlfa));
    form->Journal.MustSaveResbokData = true;
    // A folder in the journal file's place: no write can replace it.
    ASSERT_TRUE(QFile::remove(path(fileName(kAlfa))));
    ASSERT_TRUE(QDir().mkpath(path(fileName(kAlfa))));

    choose(*form, indexOf(*form, kBeta));
    EXPECT_EQ(form->Journal.ActiveUnit, kAlfa);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->ComboBox1->currentIndex(), indexOf(*form, kAlfa));
    EXPECT_EQ(form->ComboBox1->currentText(), "Alfa");
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_TRUE(shownError("därför byttes inte körjournal"));
    EXPECT_FALSE(QFile::exists(lockOf(*form, kBeta)));

    // A suspend closes the journal only once it could be saved.
    dialogs->shown.clear();
    form->PowerSuspendDetected();
    EXPECT_EQ(form->Journal.ActiveUnit, kAlfa);
    EXPECT_EQ(form->ComboBox1->currentText(), "Alfa");
    EXPECT_TRUE(shownError("har därför inte stängts"));

    ASSERT_TRUE(QDir(path(fileName(kAlfa))).removeRecursively());
    form->PowerSuspendDetected();
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_TRUE(form->Journal.ResbokData.empty());
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(fixture::unzip(path(fileName(kAlfa)))["ResbokData.bin"].size(), 380 + 2 * 3176);
    EXPECT_FALSE(QFile::exists(lockOf(*form, kAlfa)));
}

TEST_F(JournalsTest, ProtectedJournalOpensWithItsPasswordAndWithoutAskingOnceRemembered)
{
    platform::SettingsStore().remove(platform::SettingsStore::passwordKey(kSkyddad));
    journal(kAlfa, "Alfa", 1);
    journal(kSkyddad, "Skyddad", 2, "Hemligt");
    auto form = Started();
    ScriptedModalRunner runner;
    runner
        .then([](QDialog& d) {
            d.findChild<QLineEdit*>("Edit1")->setText("hemligt");
            EXPECT_FALSE(d.findChild<QPushButton*>("Button2")->isEnabled());
            return mr::OK;  // even a forced OK opens nothing with the wrong password
        })
        .then([](QDialog& d) {
            d.findChild<QLineEdit*>("Edit1")->setText("Hemligt");
            EXPECT_TRUE(d.findChild<QPushButton*>("Button2")->isEnabled());
            d.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
            return mr::OK;
        });

    choose(*form, indexOf(*form, kSkyddad));
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_EQ(form->ComboBox1->currentText(), "Ogiltigt lösenord");
    EXPECT_FALSE(QFile::exists(lockOf(*form, kSkyddad)));

    choose(*form, indexOf(*form, kSkyddad));
    EXPECT_EQ(form->Journal.ActiveUnit, kSkyddad);
    EXPECT_EQ(form->Journal.ResbokData.size(), 2u);
    EXPECT_EQ(platform::SettingsStore().string("Password/00000000000000C3"), "Hemligt");

    choose(*form, indexOf(*form, kAlfa));
    choose(*form, indexOf(*form, kSkyddad));  // remembered: no dialog is scripted for this one
    EXPECT_EQ(form->Journal.ActiveUnit, kSkyddad);
    EXPECT_EQ(runner.shown, (QStringList {"TForm29", "TForm29"}));
}

// A switch or a close that takes long keeps a note in the status bar until it has ended, past
// the second after which a note otherwise goes: the switch held at its journal's password
// question, the close at the start of its save.
TEST_F(JournalsTest, ALongSwitchOrCloseKeepsItsStatusNoteUntilItHasEnded)
{
    platform::SettingsStore().remove(platform::SettingsStore::passwordKey(kSkyddad));
    journal(kAlfa, "Alfa", 1);
    journal(kSkyddad, "Skyddad", 2, "Hemligt");
    std::promise<void> release;
    MainFormOptions o = Options();
    o.beforeBackgroundSave = [released = release.get_future().share()] { released.wait(); };
    auto form = Started(true, std::move(o));
    ticks.Let(form->Timer4);  // the note's own timer runs as in the program
    choose(*form, indexOf(*form, kAlfa));

    // The note as it stands once the note timer has gone off (with the work still held); a timer
    // that went off before and stopped has had its say.
    const auto noteAfterItsSecond = [&form] {
        if (!form->Timer4->isActive())
            return form->StatusText1->text();
        bool fired = false;
        const auto c = QObject::connect(form->Timer4, &QTimer::timeout, [&fired] { fired = true; });
        const bool ok = WaitFor([&fired] { return fired; });
        QObject::disconnect(c);
        return ok ? form->StatusText1->text() : QStringLiteral("(the note timer did not go off)");
    };

    QString whileSwitching;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        EXPECT_TRUE(form->FResbokSwitching);
        whileSwitching = noteAfterItsSecond();
        d.findChild<QLineEdit*>("Edit1")->setText("Hemligt");
        return mr::OK;
    });
    choose(*form, indexOf(*form, kSkyddad));
    EXPECT_EQ(form->Journal.ActiveUnit, kSkyddad);
    EXPECT_FALSE(whileSwitching.isEmpty());
    // Once the switch has ended, the note goes as any other.
    EXPECT_TRUE(WaitFor([&form] { return form->StatusText1->text().isEmpty(); }));

    form->Journal.MustSaveResbokData = true;
    QString whileClosing;
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_TRUE(form->SaveInFlight());
        whileClosing = noteAfterItsSecond();
        release.set_value();
    });
    EXPECT_TRUE(form->close());
    EXPECT_EQ(whileClosing, "Avslutar...");
    EXPECT_FALSE(form->Journal.MustSaveResbokData);
}

TEST_F(JournalsTest, ConfigurationRenamesAndProtectsTheOpenJournal)
{
    ASSERT_TRUE(fixture::writeFile(path("Category.dat"), "Pool\r\n"));
    journal(kAlfa, "Alfa", 1);
    journal(kBeta, "Beta", 1);
    auto form = Started();
    choose(*form, indexOf(*form, kAlfa));
    ScriptedModalRunner runner;
    runner
        .then([](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("Edit1")->text(), "Alfa");
            d.findChild<QLineEdit*>("Edit1")->setText("Östra bilen");
            d.findChild<QComboBox*>("ComboBox1")->setCurrentIndex(1);
            d.findChild<QPushButton*>("Button3")->click();  // "Aktivera": TForm28 below
            return mr::Yes;
        })
        .then([](QDialog& d) {
            d.findChild<QLineEdit*>("Edit2")->setText("hemligt");
            d.findChild<QLineEdit*>("Edit3")->setText("hemligt");
            return mr::OK;
        });
    form->UnitNames1Click();
    EXPECT_EQ(runner.shown, (QStringList {"TForm8", "TForm28"}));
    EXPECT_EQ(form->Journal.ResbokName, "Östra bilen");
    EXPECT_EQ(WcharToStr(form->Journal.lhs.Password), "hemligt");
    EXPECT_EQ(form->Journal.lhs.Category, 1);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->ComboBox1->currentText(), "Östra bilen");
    // Grouped journals come after the ungrouped ones.
    EXPECT_EQ(form->ComboBox1->itemText(1), "Östra bilen");
}

TEST_F(JournalsTest, GroupDialogMovesJournalsButNotOneAnotherComputerHolds)
{
    ASSERT_TRUE(fixture::writeFile(path("Category.dat"), "Pool\r\n"));
    journal(kAlfa, "Alfa", 1);
    journal(kBeta, "Beta", 1);
    auto form = Started();
    ASSERT_TRUE(fixture::writeFile(path(fileName(kBeta).replace(".bin", ".annan.bo.lock")), {}));
    const QByteArray betaBefore = fixture::readFile(path(fileName(kBeta)));

    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        d.findChild<QListWidget*>("ListBox1")->setCurrentRow(1);
        auto* journals = d.findChild<QListWidget*>("ListBox2");
        journals->item(0)->setSelected(true);
        journals->item(1)->setSelected(true);
        d.findChild<QPushButton*>("Button3")->click();
        EXPECT_EQ(journals->item(0)->text(), "Beta, , [Ogrupperad]");
        EXPECT_EQ(journals->item(1)->text(), "Alfa, , [Pool]");
        return mr::OK;
    });
    form->CategoryMenuClick();
    EXPECT_EQ(quint8(fixture::unzip(path(fileName(kAlfa)))["ResbokData.bin"][364]), 1);
    EXPECT_EQ(fixture::readFile(path(fileName(kBeta))), betaBefore);
    EXPECT_TRUE(shownError("används från en annan dator"));
    EXPECT_EQ(form->ComboBox1->itemText(0), "Beta");
    EXPECT_FALSE(form->ChangeInProgress);
}

TEST_F(JournalsTest, RecorderPinIsAskedOnlyWhenTheRecorderProtectsItsJournal)
{
    auto form = Started();
    EXPECT_TRUE(form->OkToShowLog());  // no second-family recorder: no question
    form->ab->IsKavlon = true;
    form->ab->KavlonEE.pin = 7;
    EXPECT_TRUE(form->OkToShowLog());  // PIN protection off
    form->ab->KavlonEE.flags8.setBit(5, true);

    ScriptedModalRunner runner;
    runner
        .then([](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("Edit1");
            EXPECT_TRUE(d.findChild<QCheckBox*>("CheckBox1")->isHidden());
            edit->setText("7");
            EXPECT_FALSE(d.findChild<QPushButton*>("Button2")->isEnabled());
            return mr::OK;
        })
        .then([](QDialog& d) {
            d.findChild<QLineEdit*>("Edit1")->setText("0007");
            return mr::OK;
        })
        .then([](QDialog& d) {
            auto* edit = d.findChild<QLineEdit*>("Edit1");
            edit->clear();
            QTest::keyClicks(edit, "123456");  // a five-digit PIN is typed whole, no more
            EXPECT_EQ(edit->text(), "12345");
            return mr::OK;
        });
    EXPECT_FALSE(form->OkToShowLog());
    EXPECT_TRUE(form->OkToShowLog());
    form->ab->KavlonEE.pin = 12345;
    EXPECT_TRUE(form->OkToShowLog());
    EXPECT_EQ(runner.shown.size(), 3);
}

TEST_F(JournalsTest, MenuCommandsFollowTheOpenJournal)
{
    journal(kAlfa, "Alfa", 1);
    journal(kBeta, "Beta", 1);  // with two journals the first tick opens neither
    auto form = Started();
    QAction* config = form->findChild<QAction*>("UnitNames1");
    QAction* groups = form->findChild<QAction*>("CategoryMenu");
    ASSERT_TRUE(config && groups);
    // The filter controls belong to the open journal too, their labels included. (The period
    // pickers themselves are left open for the user before any journal by the period rules.)
    const auto filterEnabled = [&] {
        int enabled = 0;
        for (const char* name : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"})
            enabled += form->findChild<QWidget*>(name)->isEnabled();
        for (QLabel* label : form->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("Från Datum") || label->text() == QStringLiteral("Till Datum"))
                enabled += label->isEnabled();
        return enabled;
    };
    EXPECT_FALSE(config->isEnabled());
    EXPECT_TRUE(groups->isEnabled());
    EXPECT_EQ(filterEnabled(), 0);
    choose(*form, indexOf(*form, kAlfa));
    EXPECT_TRUE(config->isEnabled());
    EXPECT_EQ(filterEnabled(), 6);

    ScriptedModalRunner runner;
    runner.then([](QDialog& d) {
        d.findChild<QLineEdit*>("Edit1")->setText("Inte sparat");
        return mr::Abort;  // "Avbryt" changes nothing
    });
    config->trigger();
    EXPECT_EQ(runner.shown, QStringList {"TForm8"});
    EXPECT_EQ(form->Journal.ResbokName, "Alfa");

    // The group combo is open only while some group exists: not without a group file, not with
    // a group file whose groups were all deleted.
    for (const char* groupFile : {"", "Pool\r\n"}) {
        ASSERT_TRUE(fixture::writeFile(path("Category.dat"), groupFile));
        bool comboEnabled = false;
        runner.then([&](QDialog& d) {
            comboEnabled = d.findChild<QComboBox*>("ComboBox1")->isEnabled();
            return mr::Abort;
        });
        config->trigger();
        EXPECT_EQ(comboEnabled, *groupFile != 0) << groupFile;
    }
}

// A journal with working hours of its own (Monday off), closed in each way the window closes a
// journal: afterwards the working-hours dialog is the shared one (box disabled, the shared
// hours shown) and OK writes Workdays.bin.
TEST_F(JournalsTest, WorkingHoursAfterAJournalWithItsOwnHoursClosed)
{
    WorkDaysStruct own = SetDefaultWorkDays();
    own.Workday[1] = {};  // Monday: not a work day
    const auto writeOwnHoursJournal = [&] {
        fixture::HeaderSpec h;
        h.id = kAlfa;
        h.name = "Alfa";
        h.flags = 1u << 12;
        h.numRecords = 1;
        QByteArray bytes = fixture::headerBytes(h) + fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8), 30));
        ASSERT_TRUE(fixture::writeFile(path(fileName(kAlfa)),
                                       fixture::zipOf({{"ResbokData.bin", bytes}, {"WorkDays.bin", encodeWorkDays(own)}})));
    };
    writeOwnHoursJournal();
    journal(kBeta, "Beta", 1);
    ASSERT_TRUE(fixture::writeFile(path(fileName(kBeta).replace(".bin", ".bil.erik.lock")), {}));
    journal(kSkyddad, "Skyddad", 1);
    auto form = Started();

    struct Way {
        const char* name;
        std::function<void(TForm1&)> close;
    };
    const Way ways[] = {
        {"combo cleared", [&](TForm1& f) { choose(f, -1); }},
        {"suspend", [](TForm1& f) { f.PowerSuspendDetected(); }},
        {"locked journal chosen", [&](TForm1& f) { choose(f, indexOf(f, kBeta)); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        form->Timer1Timer();  // a close leaves the list to the next poll
        choose(*form, indexOf(*form, kSkyddad));
        choose(*form, indexOf(*form, kAlfa));
        ASSERT_EQ(form->Journal.ActiveUnit, kAlfa);
        ASSERT_EQ(form->Journal.WorkDays.Workday[1].workday, 0);
        way.close(*form);
        ASSERT_EQ(form->Journal.ActiveUnit, 0u);
        QFile::remove(path("Workdays.bin"));

        ScriptedModalRunner runner;
        runner.then([](QDialog& d) {
            auto* box = d.findChild<QCheckBox*>("CheckBox1");
            EXPECT_FALSE(box->isEnabled());
            EXPECT_FALSE(box->isChecked());
            EXPECT_EQ(d.findChild<QComboBox*>("ComboBox1")->currentIndex(), 0);  // Monday, shared hours
            d.findChild<QTimeEdit*>("DateTimePicker4")->setTime(QTime(17, 0));   // Tuesday's end
            return mr::OK;
        });
        form->action("WorkDaysMenu")->trigger();
        ASSERT_EQ(runner.shown, QStringList {"TForm2"});
        EXPECT_FALSE(form->Journal.MustSaveResbokData);
        const QByteArray written = fixture::readFile(path("Workdays.bin"));
        ASSERT_EQ(written.size(), 168);
        const std::optional<WorkDaysStruct> stored = decodeWorkDays(written);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->Workday[1].workday, 1);  // Monday as the shared hours have it
        EXPECT_DOUBLE_EQ(stored->Workday[2].end, WorkTime(17, 0, 59, 999));
        // The journal's own hours are untouched in its file.
        EXPECT_EQ(fixture::unzip(path(fileName(kAlfa)))["WorkDays.bin"], encodeWorkDays(own));
        QFile::remove(path("Workdays.bin"));
        ASSERT_TRUE(fixture::writeFile(path("Workdays.bin"), encodeWorkDays(SetDefaultWorkDays())));
    }
}

// A journal with working hours of its own but no trips, opened as the first journal of the run
// and again after a close: its box is ticked and open, and OK changes the journal's own hours,
// saved with it at the next switch, while the shared Workdays.bin stays as it was.
TEST_F(JournalsTest, AJournalWithoutTripsKeepsItsOwnWorkingHours)
{
    WorkDaysStruct own = SetDefaultWorkDays();
    own.Workday[1] = {};  // Monday: not a work day
    fixture::HeaderSpec h;
    h.id = kAlfa;
    h.name = "Alfa";
    h.flags = 1u << 12;
    h.numRecords = 0;
    ASSERT_TRUE(fixture::writeFile(path(fileName(kAlfa)), fixture::zipOf({{"ResbokData.bin", fixture::headerBytes(h)},
                                                                           {"WorkDays.bin", encodeWorkDays(own)}})));
    journal(kBeta, "Beta", 1);
    auto form = Started();
    const QByteArray shared = fixture::readFile(path("Workdays.bin"));
    ASSERT_EQ(shared.size(), 168);

    const struct {
        const char* name;
        int tuesdayEndHour;
        bool closeFirst;
    } rounds[] = {{"first journal of the run", 17, false}, {"after a close", 18, true}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.name);
        if (round.closeFirst) {
            choose(*form, -1);
            ASSERT_EQ(form->Journal.ActiveUnit, 0u);
            form->Timer1Timer();  // a close leaves the list to the next poll
        }
        choose(*form, indexOf(*form, kAlfa));
        ASSERT_EQ(form->Journal.ActiveUnit, kAlfa);
        ASSERT_TRUE(form->Journal.ResbokData.empty());
        ASSERT_EQ(form->Journal.WorkDays.Workday[1].workday, 0);

        ScriptedModalRunner runner;
        runner.then([&](QDialog& d) {
            auto* box = d.findChild<QCheckBox*>("CheckBox1");
            EXPECT_TRUE(box->isEnabled());
            EXPECT_TRUE(box->isChecked());
            EXPECT_EQ(d.findChild<QComboBox*>("ComboBox1")->currentIndex(), 2);  // Monday off, as the journal has it
            d.findChild<QTimeEdit*>("DateTimePicker4")->setTime(QTime(round.tuesdayEndHour, 0));  // Tuesday's end
            return mr::OK;
        });
        form->action("WorkDaysMenu")->trigger();
        ASSERT_EQ(runner.shown, QStringList {"TForm2"});
        EXPECT_TRUE(form->Journal.MustSaveResbokData);
        EXPECT_EQ(fixture::readFile(path("Workdays.bin")), shared);

        choose(*form, indexOf(*form, kBeta));  // the switch saves the journal
        ASSERT_EQ(form->Journal.ActiveUnit, kBeta);
        const std::optional<WorkDaysStruct> saved = decodeWorkDays(fixture::unzip(path(fileName(kAlfa)))["WorkDays.bin"]);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->Workday[1].workday, 0);
        EXPECT_DOUBLE_EQ(saved->Workday[2].end, WorkTime(round.tuesdayEndHour, 0, 59, 999));
        EXPECT_EQ(fixture::readFile(path("Workdays.bin")), shared);
    }
}

// While Category.dat cannot be read, or is no group table, every journal keeps the group its file
// holds: opened, changed and configured, it is saved at the switch with the same group; the group
// dialog, which could only move journals out of their groups, is not offered, and Category.dat is
// left as it is.
TEST_F(JournalsTest, AnUnreadableGroupFileLeavesEveryJournalInItsGroup)
{
    QByteArray garbage;
    for (int i = 0; i < 300; ++i)
        garbage += "%&/" + QByteArray::number(i * 7919) + "\r\n";
    const struct {
        const char* what;
        QByteArray bytes;  // none: a folder in its place
    } cases[] = {
        {"a folder", {}},
        {"zero bytes", QByteArray("")},
        {"300 garbage lines", garbage},
        {"binary zeros", QByteArray(4096, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("Category.dat"));
        QDir(path("Category.dat")).removeRecursively();
        if (c.bytes.isNull())
            ASSERT_TRUE(QDir().mkpath(path("Category.dat")));  // there, but not a file that reads
        else
            ASSERT_TRUE(fixture::writeFile(path("Category.dat"), c.bytes));
        journal(kAlfa, "Alfa", 2, {}, 3);
        journal(kBeta, "Beta", 1);
        dialogs->shown.clear();
        auto form = Started();
        EXPECT_TRUE(shownError("Grupperna kunde inte läsas in."));
        choose(*form, indexOf(*form, kAlfa));
        ASSERT_EQ(form->Journal.ActiveUnit, kAlfa);
        EXPECT_EQ(form->Journal.lhs.Category, 3);

        ScriptedModalRunner runner;
        runner.then([](QDialog& d) {
            EXPECT_FALSE(d.findChild<QComboBox*>("ComboBox1")->isEnabled());  // no group to choose
            d.findChild<QLineEdit*>("Edit1")->setText("Alfa 2");
            return mr::Yes;
        });
        form->action("UnitNames1")->trigger();
        ASSERT_EQ(runner.shown, QStringList {"TForm8"});
        EXPECT_EQ(form->Journal.lhs.Category, 3);
        EXPECT_TRUE(form->Journal.MustSaveResbokData);

        choose(*form, indexOf(*form, kBeta));  // the switch saves Alfa
        ASSERT_EQ(form->Journal.ActiveUnit, kBeta);
        const QByteArray saved = fixture::unzip(path(fileName(kAlfa)))["ResbokData.bin"];
        ASSERT_GT(saved.size(), 364);
        EXPECT_EQ(quint8(saved[364]), 3);
        EXPECT_EQ(form->LoggList.entries()[static_cast<std::size_t>(indexOf(*form, kAlfa))].Category, 3);

        form->action("CategoryMenu")->trigger();
        EXPECT_EQ(runner.shown, QStringList {"TForm8"});
        if (c.bytes.isNull())
            EXPECT_TRUE(QFileInfo(path("Category.dat")).isDir());
        else
            EXPECT_EQ(fixture::readFile(path("Category.dat")), c.bytes);
        form.reset();
    }
}

// A journal whose header lists but whose content does not read: an archive recording more
// content than its packed bytes can hold is never listed; one with a damaged body is listed,
// and when chosen the user is told why it did not open, after which it leaves the list until
// its file changes.
TEST_F(JournalsTest, AJournalWhoseContentDoesNotReadLeavesTheList)
{
    constexpr quint64 kGamma = 0xD6;
    journal(kAlfa, "Alfa", 1);
    journal(kBeta, "Beta", 20);
    QByteArray beta = fixture::readFile(path(fileName(kBeta)));
    damageBody(beta);
    ASSERT_TRUE(fixture::writeFile(path(fileName(kBeta)), beta));
    {
        fixture::HeaderSpec h;
        h.id = kGamma;
        h.name = "Gamma";
        h.numRecords = 1000;
        QByteArray data = fixture::headerBytes(h);
        for (int i = 0; i < 2; ++i)
            data += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8 + i), 30));
        QByteArray zip = fixture::zipOf({{"ResbokData.bin", data}});
        recordUnpackedSize(zip, 380 + 1000 * 3176);
        ASSERT_TRUE(fixture::writeFile(path(fileName(kGamma)), zip));
    }
    auto form = Started();
    EXPECT_EQ(indexOf(*form, kGamma), -1);
    ASSERT_GE(indexOf(*form, kBeta), 0);
    ASSERT_EQ(form->ComboBox1->count(), 2);

    ScriptedModalRunner runner;
    QString reason;
    runner.then([&](QDialog& d) {
        reason = d.findChild<QLabel*>("Label2")->text();
        return mr::Abort;  // "Avbryt"
    });
    choose(*form, indexOf(*form, kBeta));
    ASSERT_EQ(runner.shown, QStringList {"TForm36"});
    EXPECT_TRUE(reason.startsWith("Orsak: Zip-filen kunde inte läsas in")) << reason.toStdString();
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_EQ(indexOf(*form, kBeta), -1);
    EXPECT_EQ(form->ComboBox1->count(), 1);
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox1->currentText(), "Data ej inläst");
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_EQ(fixture::readFile(path(fileName(kBeta))), beta);  // the file itself is left alone

    // Read again, the list leaves the unchanged file out; once the file changes it is offered.
    form->MakeResbokList();
    EXPECT_EQ(indexOf(*form, kBeta), -1);
    journal(kBeta, "Beta", 3);
    form->MakeResbokList();
    ASSERT_GE(indexOf(*form, kBeta), 0);
    choose(*form, indexOf(*form, kBeta));
    EXPECT_EQ(form->Journal.ActiveUnit, kBeta);
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
    EXPECT_EQ(runner.shown, QStringList {"TForm36"});
}

// The same when start-up opens the only journal of the folder by itself.
TEST_F(JournalsTest, AnOnlyJournalWhoseContentDoesNotReadLeavesTheListAtStartUp)
{
    journal(kBeta, "Beta", 20);
    QByteArray beta = fixture::readFile(path(fileName(kBeta)));
    damageBody(beta);
    ASSERT_TRUE(fixture::writeFile(path(fileName(kBeta)), beta));

    ScriptedModalRunner runner;
    runner.then([](QDialog&) { return mr::Abort; });  // "Avbryt"
    auto form = Started();
    ASSERT_EQ(runner.shown, QStringList {"TForm36"});
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_EQ(indexOf(*form, kBeta), -1);
    EXPECT_EQ(form->ComboBox1->count(), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), "Data ej inläst");
    EXPECT_EQ(fixture::readFile(path(fileName(kBeta))), beta);
    form->MakeResbokList();
    EXPECT_EQ(indexOf(*form, kBeta), -1);
}

}  // namespace journals_test
