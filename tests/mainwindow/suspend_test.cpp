// A suspend announced by the login manager on a private message bus saves and closes the open
// journal of the window.

#include "form_fixture.h"

#include "journal/records/journal_file.h"
#include "platform/power_monitor.h"
#include "support/journal_fixture/journal_bytes.h"
#include "support/window/wait_for.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>

#include <future>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace suspend_test {

using namespace resbok;
using namespace resbok::test;

namespace {

constexpr quint64 kId = 0xA1;

class SuspendTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon is not installed";
        ASSERT_TRUE(daemon_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        // The login manager's name, so the monitor hears its signal; it hands out no inhibitor.
        QDBusConnection manager = QDBusConnection::connectToBus(address_, QStringLiteral("login-manager"));
        ASSERT_TRUE(manager.isConnected());
        ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("login-manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("window"));
        daemon_.kill();
        daemon_.waitForFinished(5000);
        FormTest::TearDown();
    }

    void announceSuspend()
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << true;
        QDBusConnection(QStringLiteral("login-manager")).send(signal);
    }

    QProcess daemon_;
    QString address_;
};

} // namespace

TEST_F(SuspendTest, SuspendSavesAndClosesTheOpenJournal)
{
    fixture::HeaderSpec h;
    h.id = kId;
    h.name = QStringLiteral("Firmabil");
    h.numRecords = 1;
    const QByteArray bytes = fixture::headerBytes(h) + fixture::tripBytes(fixture::tripAt(fixture::days(2024, 3, 1, 8), 30));
    const QString file = data.path() + "/" + JournalFileName(kId);
    ASSERT_TRUE(fixture::writeFile(file, fixture::zipOf({{QStringLiteral("ResbokData.bin"), bytes}})));

    MainFormOptions o = Options();
    const QString address = address_;
    o.powerMonitor = [address] {
        return std::make_unique<platform::TPowerMonitor>(QDBusConnection::connectToBus(address, QStringLiteral("window")));
    };
    // The write is held until the window has handled an event: it runs on a worker while the
    // window turns, disabled, with the journal still open.
    TForm1* window = nullptr;
    bool turnedWhileWriting = false, given = false;
    std::promise<void> release;
    o.beforeBackgroundSave = [&window, &turnedWhileWriting, &given, &release, released = release.get_future().share()] {
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                if (given)
                    return;
                given = true;
                turnedWhileWriting = window->Journal.ActiveUnit == kId && !window->MainLayout->isEnabled()
                    && !window->ComboBox1->isEnabled();
                release.set_value();
            },
            Qt::QueuedConnection);
        released.wait();
    };
    auto form = Started(true, std::move(o));
    window = form.get();
    // Without a recorder the first tick opened the only journal there is.
    ASSERT_EQ(form->Journal.ActiveUnit, kId);
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    ASSERT_TRUE(form->PowerMonitor && form->PowerMonitor->IsListening());
    form->Journal.lhs.in_odo = 321;  // a change not yet written
    form->Journal.MustSaveResbokData = true;

    announceSuspend();
    test::WaitFor([&] { return form->Journal.ActiveUnit == 0; }, 5000);

    EXPECT_TRUE(turnedWhileWriting);
    EXPECT_EQ(form->Journal.ActiveUnit, 0u);
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_TRUE(form->MainLayout->isEnabled());
    QString error;
    const auto header = ReadResbokHeader(file, error);
    ASSERT_TRUE(header) << error.toStdString();
    EXPECT_FLOAT_EQ(header->in_odo, 321.0f);
}

}  // namespace suspend_test
