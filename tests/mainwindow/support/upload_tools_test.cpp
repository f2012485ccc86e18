// The support window's sending tools on a real main window: the flash dump of a simulated
// recorder and the data-folder upload to the stand-in server, the port diagnosis.

#include "../form_fixture.h"

#include "device/flash_fixture.h"
#include "recording_panel.h"
#include "dialogs/support_window.h"
#include "dialogs/modal_result.h"
#include "platform/data_folder.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/window_fakes.h"
#include "support/window/wait_for.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QAction>
#include <QTimer>

#include <algorithm>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace upload_tools_test {

using namespace resbok;
using namespace resbok::test;

namespace {

bool waitFor(const std::function<bool()>& done)
{
    return test::WaitFor(done, 30000);
}

class UploadToolsTest : public FormTest {
protected:
    QJsonObject uploads() { return received(*server_).value(QStringLiteral("uploads")).toObject(); }
    QString uploadNamed(const QString& prefix)
    {
        for (const QString& name : uploads().keys())
            if (name.startsWith(prefix))
                return name;
        return {};
    }
    QStringList leftInTemp() { return QDir(platform::privateTempFolder()).entryList({"ResbokSite_*"}, QDir::Files); }
    RecordingPanel panel;
};

} // namespace

TEST_F(UploadToolsTest, DataFolderUploadRunsFromAFileAndHoldsTheProgramOpen)
{
    auto form = Started();
    // A folder without data files: nothing to send, nothing written.
    for (const QString& name : QDir(data.path()).entryList({"*.bin"}, QDir::Files))
        QFile::remove(data.path() + "/" + name);
    form->UploadDataFolder(panel);
    EXPECT_TRUE(panel.lines.isEmpty());
    EXPECT_TRUE(panel.enabled);
    EXPECT_EQ(form->FUploadsRunning, 0);

    ASSERT_TRUE(fixture::writeFile(data.path() + "/Places.bin", QByteArray(100000, 'p')));
    ASSERT_TRUE(QDir().mkpath(data.path() + "/Backup"));
    ASSERT_TRUE(fixture::writeFile(data.path() + "/Backup/Places.bin", "b"));
    form->UploadDataFolder(panel);
    // Disabled before the archive was built and until the upload has ended; the program waits.
    EXPECT_FALSE(panel.enabled);
    EXPECT_FALSE(form->FormCloseQuery());
    ASSERT_TRUE(waitFor([&] { return form->FUploadsRunning == 0; }));
    EXPECT_TRUE(panel.enabled);
    // The folder's Places.bin and the backup's.
    EXPECT_EQ(panel.lines.count("Komprimerar fil: Places.bin"), 2);
    const QStringList transfer = panel.lines.filter("Överför filnamn: ");
    ASSERT_EQ(transfer.size(), 1);
    EXPECT_TRUE(transfer[0].startsWith("Överför filnamn: ResbokSite_" + form->ShortVersion + "_Win64_"));
    EXPECT_EQ(panel.lines.back(), "Överföring klar");
    const QString sent = uploadNamed("ResbokSite_");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(transfer[0].contains(sent + " storlek: "));
    EXPECT_TRUE(leftInTemp().isEmpty());
    EXPECT_TRUE(form->FormCloseQuery());

    // Refused by the server: said so, and the archive is gone all the same.
    FailNextStandInRequest(*server_, "UploadChunk", 500);
    form->UploadDataFolder(panel);
    ASSERT_TRUE(waitFor([&] { return form->FUploadsRunning == 0; }));
    EXPECT_EQ(panel.lines.back(), "FEL: Servern tog inte emot filen");
    EXPECT_TRUE(leftInTemp().isEmpty());
}

TEST_F(UploadToolsTest, FlashDumpSendsTheRecorderImageAndLetsTheRecorderGo)
{
    device::testing::SimulatedRecorder rec(sim::Family::Zentravox);
    ASSERT_TRUE(rec.recorder.ok());
    MainFormOptions o = Options();
    o.serial = rec.locations();
    auto form = Started(true, std::move(o));
    form->Timer1->stop();

    form->FlashDump(panel);
    EXPECT_FALSE(panel.enabled);
    // A second start while the first runs only says so.
    RecordingPanel other;
    form->FlashDump(other);
    EXPECT_EQ(other.lines, QStringList {"En annan enhetsoperation pågår, försök igen om en stund."});
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }));
    EXPECT_TRUE(panel.enabled);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(panel.lines.back(), "Överföring klar") << panel.lines.join('\n').toStdString();
    EXPECT_TRUE(panel.lines.contains("Storlek: 528kB"));
    const QString sent = uploadNamed("Zentravox_");
    ASSERT_TRUE(sent.endsWith(".bin")) << sent.toStdString();
    EXPECT_FALSE(form->ab->IsConnected);
    EXPECT_FALSE(form->ab->port().PortOpen());

    // The recorder gone: said so, and the window usable again. Port and device go together, as
    // when the cable is pulled (a pty left named would be handed to another test's recorder).
    rec.recorder.unplug();
    rec.fake.removePort("ttyACM0");
    form->FlashDump(panel);
    ASSERT_TRUE(waitFor([&] { return !form->FOpBusy; }));
    EXPECT_EQ(panel.lines, QStringList {"Ingen kontakt med enheten."});
    EXPECT_TRUE(panel.enabled);
    EXPECT_FALSE(form->ab->port().PortOpen());
}

// The user sends the recorder's flash from the support window while the recorder does not give
// its settings block: the image still goes, and the window says what it holds in their place.
TEST_F(UploadToolsTest, FlashDumpWithoutTheSettingsSaysSoAndWhatWasSent)
{
    device::testing::SimulatedRecorder rec(sim::Family::Zentravox);
    ASSERT_TRUE(rec.recorder.ok());
    MainFormOptions o = Options();
    o.serial = rec.locations();
    auto form = Started(true, std::move(o));
    form->Timer1->stop();
    // The dump's connect reads the settings block; the dump's own read of it gets no answer.
    sim::Fault silent(sim::Fault::Silence, 0, {}, 10);
    silent.skip = 1;
    rec.recorder.injectFault('J', silent);

    QString memo;
    ScriptedModalRunner runner;
    runner.then([&](QDialog& d) {
        auto& w = dynamic_cast<TForm12&>(d);
        w.show(); // as its modal show would
        EXPECT_TRUE(w.Button1->isEnabled());
        w.Button1->click();
        EXPECT_TRUE(waitFor([&] { return !form->FOpBusy && w.Button1->isEnabled(); }));
        memo = w.Memo1->toPlainText();
        w.hide();
        return int(mr::Close);
    });
    form->action("Felsupport1")->trigger();
    ASSERT_EQ(runner.shown, QStringList {"TForm12"});
    EXPECT_TRUE(memo.contains("Inställningarna kunde inte läsas: Kan ej läsa eeprom\n"
                              "Filen skickas in med nollor i stället för inställningarna."))
        << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("\nÖverföring klar, men utan enhetens inställningar: de kunde inte läsas och filen har "
                              "nollor i deras ställe"))
        << memo.toStdString();
    // The file this dump sent, by the name the memo gives: the stand-in server serves the whole
    // test program, and an earlier test's dump of the same recorder is there as well.
    const QString announced = QStringLiteral("Överför filnamn: ");
    const qsizetype at = memo.indexOf(announced);
    ASSERT_GE(at, 0) << memo.toStdString();
    const QString sent = memo.mid(at + announced.size()).section('\n', 0, 0);
    ASSERT_TRUE(uploads().contains(sent)) << sent.toStdString();
    EXPECT_EQ(uploads()[sent].toObject()["size"].toInt(), 540672 + 128);
    // The recorder's flash as it holds it, then zeros where the settings go: not the settings
    // the connect read before the dump's own read failed.
    const sim::Bytes flash = rec.recorder.readFlash(0, rec.recorder.flashSize());
    ASSERT_EQ(flash.size(), 540672u);
    const sim::Bytes settings = rec.recorder.zentravoxEeprom();
    ASSERT_NE(std::count(settings.begin(), settings.end(), 0), std::ptrdiff_t(settings.size()));
    QByteArray expected(reinterpret_cast<const char*>(flash.data()), qsizetype(flash.size()));
    expected += QByteArray(128, '\0');
    EXPECT_EQ(uploads()[sent].toObject()["sha256"].toString().toStdString(),
              QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex().toStdString());
}

TEST_F(UploadToolsTest, RemoteSupportOpensTheSupportPageAndDeviceManagerDiagnoses)
{
    RecordingDesktopOpener opener;
    auto form = Started();
    form->RemoteSupport(panel);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(opener.opened[0].toString().contains("fjarrsupport"));

    form->DeviceManager(panel);
    EXPECT_EQ(panel.lines, (QStringList {"Startar Enhetshanteraren...", "Ingen enhet hittades på USB."}));
}

}  // namespace upload_tools_test
