// Service mode: a customer's site archive opened as the working folder from "In" > "Öppna site".

#include "../form_fixture.h"

#include "device/flash_fixture.h"
#include "device/flash/flash_image.h"
#include "journal/places/places_file.h"
#include "journal/records/text_field.h"
#include "mainwindow/places_widgets.h"
#include "mainwindow/status_window.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/recorder_sim/fake_sysfs.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace service_mode_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kAlfa = 0xA1, kBeta = 0xB2, kKund = 0xC3;

QByteArray journalBytes(quint64 id, const QString& name, int trips)
{
    fixture::HeaderSpec h;
    h.id = id;
    h.name = name;
    h.numRecords = trips;
    QByteArray data = fixture::headerBytes(h);
    for (int i = 0; i < trips; ++i)
        data += fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8 + i), 30));
    return fixture::zipOf({{"ResbokData.bin", data}});
}

// The archive with the central directory's recorded size of its first entry changed.
QByteArray withRecordedSize(QByteArray zip, quint32 size)
{
    const qsizetype at = zip.indexOf("PK\x01\x02");
    qToLittleEndian<quint32>(size, zip.data() + at + 24);
    return zip;
}

QByteArray withDamagedDirectory(QByteArray zip)
{
    const qsizetype at = zip.indexOf("PK\x01\x02");
    zip[at + 2] = 0x09;
    return zip;
}

class ServiceModeTest : public FormTest {
protected:
    QString path(const QString& name) const { return data.path() + "/" + name; }
    void journal(quint64 id, const QString& name, int trips)
    {
        ASSERT_TRUE(fixture::writeFile(path(JournalFileName(id)), journalBytes(id, name, trips)));
    }
    void open(TForm1& form, quint64 id)
    {
        form.ComboBox1->setCurrentIndex(form.LoggList.indexOf(id));
        test::WaitFor([&] { return !form.FResbokSwitching && !form.ChangeInProgress; });
        ASSERT_EQ(form.Journal.ActiveUnit, id);
    }
    QString site(const char* name, const QByteArray& bytes)
    {
        const QString file = path(QString::fromLatin1(name));
        EXPECT_TRUE(fixture::writeFile(file, bytes));
        return file;
    }
    ScriptedFileChooser files;
};

} // namespace

TEST_F(ServiceModeTest, RefusedArchiveClosesNothingAndLeavesTheFolder)
{
    journal(kAlfa, "Alfa", 2);
    ASSERT_TRUE(QDir().mkpath(path("ZipSite")));
    ASSERT_TRUE(fixture::writeFile(path("ZipSite/earlier.bin"), "e"));
    auto form = Started();
    EXPECT_TRUE(form->findChild<QAction*>("OpenSite")->isVisible());
    open(*form, kAlfa);
    form->Journal.MustSaveResbokData = true;

    const QByteArray good = fixture::zipOf({{JournalFileName(kKund), journalBytes(kKund, "Kund", 1)}, {"Places.bin", "p"}});
    const struct {
        const char* file;
        QByteArray bytes;
        const char* why;
    } cases[] = {
        {"unsafe.zip", fixture::zipOf({{"Places.bin", "p"}, {"../../Log_00000000000000A1.bin", "x"}}), "otillåtet filnamn"},
        {"windows.zip", fixture::zipOf({{"Places.bin", "p"}, {"backup\\..\\Places.bin", "x"}}), "otillåtet filnamn"},
        {"oversized.zip", withRecordedSize(good, 0x7FFFFFFF), "för stor"},
        {"damaged.zip", withDamagedDirectory(good), "inte ett giltigt zip-arkiv"},
    };
    for (const auto& c : cases) {
        dialogs->shown.clear();
        files.answers.push_back(site(c.file, c.bytes));
        form->OpenSiteClick();
        ASSERT_EQ(dialogs->shown.size(), 1u) << c.file;
        EXPECT_TRUE(dialogs->shown[0].text.contains(QString::fromUtf8(c.why))) << dialogs->shown[0].text.toStdString();
        EXPECT_FALSE(form->Folder.zipSite()) << c.file;
        EXPECT_EQ(form->Journal.ActiveUnit, kAlfa) << c.file;
        EXPECT_EQ(form->Journal.ResbokData.size(), 2u) << c.file;
        EXPECT_TRUE(form->Journal.MustSaveResbokData) << c.file;
        EXPECT_EQ(QDir(path("ZipSite")).entryList(QDir::Files), QStringList {"earlier.bin"}) << c.file;
        EXPECT_EQ(QDir(data.path()).entryList({"ZipSite-unpack-*"}, QDir::AllEntries), QStringList {}) << c.file;
    }
}

TEST_F(ServiceModeTest, SiteWithOneJournalOpensItFromTheZipSiteFolder)
{
    journal(kAlfa, "Alfa", 2);
    ASSERT_TRUE(QDir().mkpath(path("ZipSite")));
    ASSERT_TRUE(fixture::writeFile(path("ZipSite/earlier.bin"), "e"));
    auto form = Started();
    open(*form, kAlfa);
    const QString alfaLock = path(LogLockName(kAlfa, form->ComputerAndUser));
    ASSERT_TRUE(QFile::exists(alfaLock));

    // Windows machines store the backups under "backup\".
    files.answers.push_back(site("kund.zip", fixture::zipOf({{JournalFileName(kKund), journalBytes(kKund, "Kund", 3)},
                                                              {"backup\\" + JournalFileName(kKund), journalBytes(kKund, "Kund", 1)}})));
    form->OpenSiteClick();
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->shown.front().text.toStdString();
    EXPECT_TRUE(form->Folder.zipSite());
    EXPECT_FALSE(QFile::exists(alfaLock));
    EXPECT_FALSE(QFile::exists(path("ZipSite/earlier.bin")));
    EXPECT_TRUE(QFile::exists(path("ZipSite/Backup/" + JournalFileName(kKund))));
    EXPECT_EQ(form->Journal.ActiveUnit, kKund);
    EXPECT_EQ(form->Journal.ResbokData.size(), 3u);
    EXPECT_EQ(form->LoggList.NumLoggList(), 1);
    EXPECT_TRUE(QFile::exists(path(JournalFileName(kAlfa))));

    // Closing the program empties the folder again.
    form->close();
    EXPECT_TRUE(QDir(path("ZipSite")).isEmpty());
}

TEST_F(ServiceModeTest, SiteWithTwoJournalsLeavesTheChoiceToTheUser)
{
    ASSERT_TRUE(QDir().mkpath(path("ZipSite")));
    auto form = Started();
    files.answers.push_back(site("kund.zip", fixture::zipOf({{JournalFileName(kAlfa), journalBytes(kAlfa, "Alfa", 1)},
                                                              {JournalFileName(kBeta), journalBytes(kBeta, "Beta", 1)}})));
    form->OpenSiteClick();
    EXPECT_TRUE(form->Folder.zipSite());
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_EQ(form->LoggList.NumLoggList(), 2);
}

// "Öppna site" does nothing while the window's state has a recorder: the user is told why, and
// what is true. Right after a journal is closed the state says "no journal" until the next poll
// has looked at the port, though no recorder need be attached.
TEST_F(ServiceModeTest, WhileARecorderIsAttachedTheUserIsToldWhyAndACancelledChoiceDoesNothing)
{
    sim::FakeSysfs sysfs(path("fake").toStdString());
    MainFormOptions o = Options();
    o.serial = {QString::fromStdString(sysfs.sysfsRoot()), QString::fromStdString(sysfs.devRoot())};
    auto form = Started(true, std::move(o));
    EXPECT_FALSE(form->findChild<QAction*>("OpenSite")->isVisible());
    const QString attached = "Siten kan inte öppnas medan en Zentravox/Kavlon är ansluten. Koppla ur enheten och försök igen.";
    const QString notYetSeen = "Siten kan inte öppnas just nu. Ingen Zentravox/Kavlon är ansluten, men programmet har inte "
                               "hunnit märka det ännu. Försök igen om en stund.";
    const struct {
        TForm1::ConnectStatusEnum status;
        bool plugged;
        QString told;
    } cases[] = {
        {TForm1::Connected, true, attached},
        {TForm1::NoResbok, true, attached},       // a recorder without a journal
        {TForm1::NoResbok, false, notYetSeen},    // a journal just closed from the journal list
    };
    bool plugged = false;
    for (const auto& c : cases) {
        if (c.plugged && !plugged)
            sysfs.addPort("ttyACM0", path("fake/pts").toStdString());
        if (!c.plugged && plugged)
            sysfs.removePort("ttyACM0");
        plugged = c.plugged;
        dialogs->shown.clear();
        form->ConnectStatus = c.status;
        form->OpenSiteClick();
        EXPECT_TRUE(files.captions.isEmpty());
        ASSERT_EQ(dialogs->shown.size(), 1u);
        EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
        EXPECT_EQ(dialogs->shown[0].text, c.told) << int(c.status) << c.plugged;
    }
    dialogs->shown.clear();
    form->ConnectStatus = TForm1::Disconnected;
    form->OpenSiteClick();  // cancelled
    EXPECT_EQ(files.captions.size(), 1);
    EXPECT_FALSE(form->Folder.zipSite());
    EXPECT_TRUE(dialogs->shown.empty());
}

// The archive is unpacked on a worker: while it is part-way, the window's thread runs a call
// posted to it, the status window says what is unpacked, and the window holds its busy flag with
// its content off; the open journal and the ZipSite folder are untouched until the unpack ends.
TEST_F(ServiceModeTest, ASiteIsUnpackedOnAWorkerWhileTheWindowAnswers)
{
    journal(kAlfa, "Alfa", 2);
    ASSERT_TRUE(QDir().mkpath(path("ZipSite")));
    ASSERT_TRUE(fixture::writeFile(path("ZipSite/earlier.bin"), "e"));
    TForm1* window = nullptr;
    std::atomic<bool> ran {false};
    QString memo;
    bool busy = false, contentOff = false, untouched = false;
    MainFormOptions o = Options();
    o.siteUnpackStep = [&](int filesWritten) {
        if (filesWritten != 1)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                memo = window->StatusWindow->Memo1->toPlainText();
                busy = window->ChangeInProgress && window->StatusWindow->isVisible();
                contentOff = !window->MainLayout->isEnabled() && !window->Menu.in->menuAction()->isEnabled();
                untouched = window->Journal.ActiveUnit == kAlfa && QFile::exists(path("ZipSite/earlier.bin"));
                ran = true;
            },
            Qt::QueuedConnection);
        // The unpack goes on once the call has run; a window thread that does not turn fails here.
        const QDeadlineTimer deadline(30000);
        while (!ran && !deadline.hasExpired())
            QThread::msleep(1);
    };
    auto form = Started(true, std::move(o));
    window = form.get();
    open(*form, kAlfa);

    files.answers.push_back(site("kund.zip", fixture::zipOf({{JournalFileName(kKund), journalBytes(kKund, "Kund", 3)},
                                                              {"Anteckning.bin", "x"},
                                                              {"Backup/" + JournalFileName(kKund), journalBytes(kKund, "Kund", 1)}})));
    form->OpenSiteClick();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(memo.contains("Packar upp kund.zip")) << memo.toStdString();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(contentOff);
    EXPECT_TRUE(untouched);

    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->shown.front().text.toStdString();
    EXPECT_TRUE(form->Folder.zipSite());
    EXPECT_EQ(form->Journal.ActiveUnit, kKund);
    EXPECT_FALSE(QFile::exists(path("ZipSite/earlier.bin")));
    EXPECT_TRUE(QFile::exists(path("ZipSite/Backup/" + JournalFileName(kKund))));
    EXPECT_FALSE(form->StatusWindow->isVisible());
    EXPECT_TRUE(form->MainLayout->isEnabled());
    EXPECT_TRUE(form->Menu.in->menuAction()->isEnabled());
    EXPECT_FALSE(form->ChangeInProgress);
}

// A change of the user's own places still waits for the places lock (another computer holds
// it) when a site is opened, and the user gives up the wait: the site's register would be loaded
// next and the change written into the site's file, never into the user's own. The site is not
// opened, the user is told why, and nothing is touched; once the change is written it opens.
TEST_F(ServiceModeTest, ASiteIsNotOpenedWhileOwnPlaceChangesAreUnwritten)
{
    journal(kAlfa, "Alfa", 2);
    ASSERT_TRUE(QDir().mkpath(path("ZipSite")));
    ASSERT_TRUE(fixture::writeFile(path("ZipSite/earlier.bin"), "e"));
    MainFormOptions o = Options();
    o.placesTimings.step = std::chrono::milliseconds(2);
    o.placesTimings.saveWindowAfter = std::chrono::milliseconds(20);
    auto form = Started(true, std::move(o));
    open(*form, kAlfa);
    // The journal's trip ends became places at its load: written first.
    ASSERT_TRUE(WaitFor([&] { return form->PlacesReg->PlacesIsLoaded() && !form->PlacesReg->MustSavePlaces(); }, 30000));
    ASSERT_TRUE(form->PlacesReg->AddPlace(57.60f, 11.80f, 0, 200, QStringLiteral("Kontoret"), t_work, false));
    const QString foreign = path(PlacesLockName(QStringLiteral("verkstad.bertil")));
    ASSERT_TRUE(fixture::writeFile(foreign, {}));
    form->Journal.MustSaveResbokData = true;

    QTimer giveUp;
    int gaveUp = 0;
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (form->PlacesSaveWait->isVisible()) {
            ++gaveUp;
            form->PlacesSaveWait->Button1->click();  // "Avbryt"
        }
    });
    giveUp.start(5);
    const QString kund = site("kund.zip", fixture::zipOf({{JournalFileName(kKund), journalBytes(kKund, "Kund", 3)}}));
    files.answers.push_back(kund);
    form->OpenSiteClick();
    EXPECT_EQ(gaveUp, 1);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, DialogKind::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains("ändrade platser ännu inte har kunnat sparas"))
        << dialogs->shown[0].text.toStdString();
    EXPECT_FALSE(form->Folder.zipSite());
    EXPECT_EQ(form->Journal.ActiveUnit, kAlfa);
    EXPECT_TRUE(form->Journal.MustSaveResbokData);
    EXPECT_EQ(form->PlacesReg->QueuedChanges(), 1u);
    EXPECT_TRUE(form->PlacesReg->PlacesIsLoaded());
    EXPECT_EQ(QDir(path("ZipSite")).entryList(QDir::Files), QStringList {"earlier.bin"});
    EXPECT_EQ(QDir(data.path()).entryList({"ZipSite-unpack-*"}, QDir::AllEntries), QStringList {});

    // The other computer lets go: the change goes into the user's own register, then the site opens.
    giveUp.stop();
    ASSERT_TRUE(QFile::remove(foreign));
    dialogs->shown.clear();
    files.answers.push_back(kund);
    form->OpenSiteClick();
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->shown.front().text.toStdString();
    EXPECT_TRUE(form->Folder.zipSite());
    EXPECT_EQ(form->Journal.ActiveUnit, kKund);
    PlacesArray own;
    ASSERT_TRUE(ReadPlacesFile(path(kPlacesFileName), own, {}).ok());
    QStringList names;
    for (std::uint32_t i = 0; i < own.size(); ++i)
        names << WcharToStr(own[i].place_name);
    EXPECT_TRUE(names.contains("Kontoret")) << names.join(", ").toStdString();
}

TEST_F(ServiceModeTest, FlashImageOpensInTheViewerAndTheIdentificationComesBack)
{
    // A dump of a simulated recorder with three trips, written as the program's own image.
    device::testing::FlashLink link(sim::Family::Kavlon);
    ASSERT_TRUE(link.ok);
    std::vector<sim::SimPoint> points;
    float meter = 100;
    for (int i = 0; i < 3; ++i) {
        const sim::SimTrip t {57.70f, 11.97f, {2024, 3, 1 + i, 7, 10, 0}, 57.705f, 12.02f, {2024, 3, 1 + i, 7, 30, 0}, 4500.0f};
        for (const sim::SimPoint& p : sim::tripPoints(t, meter))
            points.push_back(p);
        meter += 4600;
    }
    sim::installKavlonJournal(link.rec.recorder, points, {false, 0x300000, 1000});
    const device::FlashDump dump = device::ReadFlashDump(*link.dev, 1, 2);
    const QString image = site("kund.kavloneeflash", dump.image);

    ASSERT_TRUE(QDir().mkpath(path("ZipSite")));
    auto form = Started();
    EXPECT_TRUE(form->findChild<QAction*>("OpenFlash")->isVisible());
    form->ab->flashsize = 77;
    form->ab->IsZentravox = true;
    form->ab->IsKavlon = false;

    ScriptedModalRunner modal;
    int trips = -1;
    modal.then([&](QDialog& d) {
        trips = d.findChild<QTableWidget*>("Grid1")->rowCount();
        QTimer::singleShot(50, form.get(), [&] { QTest::keyClick(form->StatusWindow, Qt::Key_Escape); });
        return int(mr::OK);
    });
    files.answers.push_back(image);
    form->OpenFlashClick();
    EXPECT_EQ(modal.shown, QStringList {"TForm42"});
    EXPECT_EQ(trips, 3);
    const QString memo = form->StatusWindow->Memo1->toPlainText();
    EXPECT_TRUE(memo.contains("Kavlon 32Mbit")) << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("Slutförd")) << memo.toStdString();
    EXPECT_EQ(form->ab->flashsize, 77u);
    EXPECT_TRUE(form->ab->IsZentravox);
    EXPECT_FALSE(form->ab->IsKavlon);
    EXPECT_TRUE(form->Timer1->isActive());

    // A size no recorder gives is refused before anything is read.
    files.answers.push_back(site("trasig.bin", QByteArray(1000, 'x')));
    QTimer::singleShot(50, form.get(), [&] { QTest::keyClick(form->StatusWindow, Qt::Key_Escape); });
    form->OpenFlashClick();
    EXPECT_TRUE(form->StatusWindow->Memo1->toPlainText().endsWith("Stödjer inte denna filstorlek"))
        << form->StatusWindow->Memo1->toPlainText().toStdString();
    EXPECT_EQ(form->ab->flashsize, 77u);
}

}  // namespace service_mode_test
