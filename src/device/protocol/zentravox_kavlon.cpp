/*
 * Carries out the basic exchanges with a recorder over a serial port. A command is built in
 * frame_, SendCommand writes it, and the answer is read into InBuffer or judged straight from the
 * port's receive buffer. Second-family answers are settled by an ACK or NAK byte, and the cause of
 * a NAK is asked for with a further command. Failures are left in Error and mostly in ErrorString;
 * a successful send or read does not clear them, so callers must go by the return value first.
 */
#include "device/protocol/zentravox_kavlon.h"

#include "platform/host_info.h"
#include "platform/thread_handover.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QRunnable>
#include <QThreadPool>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <typeinfo>

namespace resbok::device {

// The index is the bit number in KavlonErrorFlags, so the order must not change. Each text ends in
// a space because fetchErrorFlags strings several together.
const char* const TZentravoxKavlon::ErrorFlagTexts[8] = {
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Flashminnet svarar ej i tid "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Skrivfel raporterat från flashminnet "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Framing Error rapporterat av serieporten till GPS "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Overrun Error rapporterat av serieporten till GPS "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Ingen kontakt med eeprom "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Ingen kontakt med flashminne "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Fel vid programmering av programminnet "),
    QT_TRANSLATE_NOOP("TZentravoxKavlon", "Flashminnet saknar giltig databas "),
};

namespace {

QString hex2(std::uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }

int hexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The class name of a caught exception as a person writes it ("std::runtime_error").
QString readableTypeName(const std::type_info* type)
{
    // There may be no type information for a caught exception, and type->name() below needs a
    // valid pointer.
    if (!type)
        return QStringLiteral("unknown exception");
    int status = 0;
    // The demangled name is allocated with malloc and belongs to the caller, so it is copied into
    // the QString before being freed. On failure the raw name is used, and freeing null does
    // nothing.
    char* plain = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && plain ? plain : type->name());
    std::free(plain);
    return name;
}

} // namespace

TZentravoxKavlon::TZentravoxKavlon(SerialLocations where) : port_(std::move(where))
{
    // The same moment noJournalTime() returns, meaning that no journal time is known yet.
    LatestLogg = QDateTime(QDate(1971, 8, 17), QTime(0, 0));
    ComputerName = platform::computerName();
    UserName = platform::userName();
    OperatingSystem = platform::operatingSystem();
}

TZentravoxKavlon::~TZentravoxKavlon()
{
    Disconnect();
    Error = 0;
}

void TZentravoxKavlon::setError(int code, const QString& text)
{
    Error = code;
    ErrorString = text;
}

bool TZentravoxKavlon::SendCommand()
{
    // An overflowed frame is cut short and must not reach the recorder; the size test also keeps
    // the copy below inside TX_Buffer.
    if (frame_.overflow() || !port_.PortOpen() || frame_.size() > static_cast<std::size_t>(port_.TX_Buffer_size())) {
        setError(ErrSendFailed, tr("Kunde ej skriva data till enhet"));
        return false;
    }
    std::memcpy(port_.TX_Buffer.data(), frame_.bytes().data(), frame_.size());
    // Clearing comes before the write, so the answer to this command cannot be among what is
    // cleared.
    port_.ClearBuffers();
    if (!port_.Write(static_cast<int>(frame_.size()))) {
        setError(ErrSendFailed, tr("Kunde ej skriva data till enhet"));
        return false;
    }
    if (!port_.FlushWriteBuffer()) {
        setError(ErrSendFailed, tr("Kunde ej göra en flush på skrivbuffern"));
        return false;
    }
    return true;
}

// Appends the closing CR LF itself, so it must be called just once for each frame started.
bool TZentravoxKavlon::SendZentravoxCommand()
{
    frame_.endZentravox();
    return SendCommand();
}

bool TZentravoxKavlon::Flush() { return port_.FlushWriteBuffer(); }

// Gives all n bytes or 0, never a part: 7 bytes of 13 wanted return 0 with ErrShortReply. Those 7
// have still overwritten the start of InBuffer, so its content counts only after a full result.
int TZentravoxKavlon::ReceiveData(int n)
{
    if (n <= 0)
        return 0;
    if (n > BufferSize) {
        setError(ErrShortReply, tr("Timeout, för få tecken i inkommande buffer, ") + QString::number(0)
                                    + tr(" av önskade ") + QString::number(n));
        return 0;
    }
    const int got = port_.Read(n);
    if (got > 0)
        std::memcpy(InBuffer.data(), port_.RX_Buffer.data(), static_cast<std::size_t>(got));
    if (got == 0) {
        setError(ErrNoAnswer, tr("Timeout, ingen inkommande data"));
        return 0;
    }
    if (got < n) {
        setError(ErrShortReply, tr("Timeout, för få tecken i inkommande buffer, ") + QString::number(got)
                                    + tr(" av önskade ") + QString::number(n));
        return 0;
    }
    return n;
}

// Each byte arrives as two hex characters, so n = 4 reads 8 of them and "3C" becomes 3 * 16 + 12 =
// 60. A short answer returns the number of whole pairs without decoding them, and a character that
// is not hex returns -1. Callers must therefore compare the result with n.
int TZentravoxKavlon::GetZentravoxAnswer(int n)
{
    if (n <= 0)
        return 0;
    if (2 * n > TVexcom::BufferSize)
        return 0;
    const int got = port_.Read(2 * n);
    if (got != 2 * n)
        return got / 2;
    for (int i = 0; i < n; ++i) {
        const int hi = hexValue(port_.RX_Buffer[2 * i]);
        const int lo = hexValue(port_.RX_Buffer[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            Error = ErrNonHex;
            return -1;
        }
        InBuffer[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return n;
}

// True means that the flags were fetched, not that all is well: Error is then always set, either
// to ErrRecorderReported or to ErrUnexpectedByte.
bool TZentravoxKavlon::fetchErrorFlags()
{
    port_.ClearBuffers();
    AddKavlonCommand('c');
    if (!SendCommand()) {
        setError(ErrSendFailed, tr("Kunde ej sända till enhet"));
        return false;
    }
    // Read straight from the port, so an answer already received into InBuffer stays intact.
    if (port_.Read(2) < 2) {
        setError(ErrNoAnswer, tr("Inget svar från enhet"));
        return false;
    }
    KavlonErrorFlags.Data = port_.RX_Buffer[0];
    const std::uint8_t second = port_.RX_Buffer[1];
    QString text;
    // Flags 0x05 have bits 0 and 2 set and give texts 0 and 2 in one string.
    for (int bit = 0; bit < 8; ++bit) {
        if (KavlonErrorFlags.getBit(bit))
            text += tr(ErrorFlagTexts[bit]);
    }
    // A NAK that names no cause is still a refusal; it gets a text of its own.
    if (KavlonErrorFlags.Data == 0)
        text = tr("Enheten svarade NAK utan felorsak");
    setError(ErrRecorderReported, text);
    // This replaces ErrRecorderReported, so the callers that forgive certain flags do not forgive
    // an exchange that ended wrongly.
    if (second != ACK) {
        ErrorChar = second;
        setError(ErrUnexpectedByte, tr("Oväntat tecken i buffern, hex: ") + hex2(second));
    }
    return true;
}

// Judges ch, or with GetFromPort the next byte from the port in its place. A NAK without
// GetErrorStatus returns false and leaves Error as it was; with it, the cause is fetched first. An
// ACK does not reset an earlier Error.
bool TZentravoxKavlon::GetKavlonAckNack(bool GetErrorStatus, bool ClearErrors, bool GetFromPort, std::uint8_t ch)
{
    if (GetFromPort) {
        if (port_.Read(1) < 1) {
            setError(ErrNoAnswer, tr("Inget svar från enhet"));
            return false;
        }
        ch = port_.RX_Buffer[0];
    }
    if (ch == ACK)
        return true;
    if (ch == NAK) {
        if (GetErrorStatus) {
            if (!fetchErrorFlags())
                return false;
            // Old error flags may be ignored, but a NAK without any flag is never success.
            if (ClearErrors && Error == ErrRecorderReported && KavlonErrorFlags.Data != 0) {
                setError(ErrNone, {});
                return true;
            }
        }
        return false;
    }
    ErrorChar = ch;
    setError(ErrUnexpectedByte, tr("Oväntat tecken i buffern, hex: ") + hex2(ch));
    return false;
}

// Accepts a NAK whose only causes are the two GPS serial port errors, bits 2 and 3. Flags 0x0C
// become 0 and count as success, while 0x14 leaves 0x10 and fails.
bool TZentravoxKavlon::KavlonAckIgnoreGPSUART(std::uint8_t ch)
{
    if (GetKavlonAckNack(true, false, false, ch))
        return true;
    // Flags that are 0 from the start must stop here, or the test after the masking would take a
    // NAK without a cause for success.
    if (Error != ErrRecorderReported || KavlonErrorFlags.Data == 0)
        return false;
    // Both bits in one answer add a single count.
    if (KavlonErrorFlags.getBit(2) || KavlonErrorFlags.getBit(3))
        ++GPSUARTErrors;
    KavlonErrorFlags.setBit(2, false);
    KavlonErrorFlags.setBit(3, false);
    if (KavlonErrorFlags.Data != 0)
        return false;
    setError(ErrNone, {});
    return true;
}

// Takes the acknowledgement of an earlier command and, on a NAK, reads the error flags without
// looking at them. True therefore means that the exchange is settled, not that the command was
// accepted. Only Error is set on failure; ErrorString keeps its earlier text.
bool TZentravoxKavlon::ClearKavlonNack()
{
    if (port_.Read(1) < 1) {
        Error = ErrNoAnswer;
        return false;
    }
    const std::uint8_t ch = port_.RX_Buffer[0];
    if (ch == ACK)
        return true;
    if (ch != NAK) {
        ErrorChar = ch;
        Error = ErrUnexpectedByte;
        return false;
    }
    port_.ClearBuffers();
    AddKavlonCommand('c');
    if (!SendCommand()) {
        Error = ErrSendFailed;
        return false;
    }
    if (port_.Read(2) < 2) {
        Error = ErrNoAnswer;
        return false;
    }
    if (port_.RX_Buffer[1] == ACK)
        return true;
    ErrorChar = port_.RX_Buffer[1];
    Error = ErrUnexpectedByte;
    return false;
}

// Waits for incoming data to stop, then drops the oldest bytes so that the last Save bytes remain:
// with 20 waiting and Save 1, 19 are read away. An empty queue is a failure even when Save is 0.
bool TZentravoxKavlon::ClearRxBuffer(int Save)
{
    port_.FlushWriteBuffer();
    WaitMs(400);
    int count = 0;
    // No count can equal -1, so at least two looks 100 ms apart are needed before the queue is
    // taken as settled; six is the limit.
    int previous = -1;
    for (int i = 0; i < 6; ++i) {
        WaitMs(100);
        count = port_.RxQue();
        if (count == previous)
            break;
        previous = count;
    }
    if (count <= 0) {
        setError(ErrNoAnswer, {});
        return false;
    }
    if (count < Save) {
        setError(ErrShortReply, tr("Timeout, för få tecken i inkommande buffer, ") + QString::number(count)
                                    + tr(" av önskade ") + QString::number(Save));
        return false;
    }
    int toDrop = count - Save;
    while (toDrop > 0) {
        const int got = port_.Read(std::min(toDrop, TVexcom::BufferSize));
        if (got <= 0)
            break;
        toDrop -= got;
    }
    return true;
}

void TZentravoxKavlon::WaitMs(int ms)
{
    if (ms <= 0)
        return;
    // Short waits are slept in one go and do not look at Cancelled. Longer ones go in slices, 60
    // ms as about 25, 25 and 10, so a cancel is noticed within roughly one slice.
    if (ms <= 25) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!Cancelled) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(left, 25)));
    }
}

std::optional<std::uint64_t> TZentravoxKavlon::GetSerial()
{
    // A second-family unit gives its serial number only if its program-flash record loads; for the
    // first family the CheckNum already held is used.
    if (IsKavlon && LoadKavlonProgramFlashData())
        return Kavlon300.h;
    if (IsZentravox)
        return Zentravox_Type.CheckNum;
    return std::nullopt;
}

bool TZentravoxKavlon::IsAttached(bool SamePort)
{
    const FoundPort found = findRecorderPort(port_.locations());
    // Leaves before AttachedPort and BannedList are touched, so a lookup that finds another path
    // changes neither.
    if (SamePort && !LastPortname.isEmpty() && found.path != LastPortname)
        return false;
    AttachedPort = found.path;
    if (!found.found()) {
        // Bans last only until a lookup finds no recorder; one that shows up after that is
        // accepted again.
        BannedList.clear();
        return false;
    }
    return !BannedList.contains(found.path);
}

bool TZentravoxKavlon::PlaySound(std::uint8_t sound)
{
    if (!IsKavlon)
        return false;
    AddKavlonCommand('m');
    AddKavlonChar(sound);
    if (!SendCommand())
        return false;
    // The answer is this single byte; after a NAK the recorder's reason is fetched into Error and
    // the result is still false.
    return GetKavlonAckNack(true, false, true);
}

bool TZentravoxKavlon::DirectConnect(const QString& port, std::uint32_t rate)
{
    Portname = port;
    return port_.DirectOpen(port, rate);
}

bool TZentravoxKavlon::DirectDisconnect()
{
    Portname.clear();
    return port_.ClosePort();
}

std::optional<std::uint8_t> TZentravoxKavlon::ReceiveChar()
{
    if (port_.Read(1) != 1)
        return std::nullopt;
    return port_.RX_Buffer[0];
}

// Reads away every byte before the wanted one. The first read that brings nothing ends the wait,
// so the 15 seconds limit only a stream that keeps sending other bytes.
bool TZentravoxKavlon::WaitForChar(std::uint8_t b)
{
    QElapsedTimer clock;
    clock.start();
    while (!Cancelled && clock.elapsed() < 15000) {
        const std::optional<std::uint8_t> got = ReceiveChar();
        if (!got)
            return false;
        if (*got == b)
            return true;
    }
    return false;
}

// Runs Work on a pool thread, then queues OnDone to the application's thread, also when Work
// threw. The task uses this object, which must outlive it. Without an application object OnDone is
// not called.
void TZentravoxKavlon::RunAsync(std::function<void()> Work, std::function<void()> OnDone)
{
    // Reset before the task starts, so a cancel requested once this call has returned is not wiped
    // out by the worker.
    Cancelled = false;
    // The task passes to the worker through Qt's thread pool: declared to the thread sanitizer
    // once it is made.
    static char handOverToken;
    QRunnable* task = QRunnable::create([this, Work = std::move(Work), OnDone = std::move(OnDone)] {
        platform::TakeOver(&handOverToken);
        // An exception must not leave the pool thread, where it would end the program. It becomes
        // an Error that OnDone can read, since it is set before OnDone is queued.
        try {
            if (Work)
                Work();
        } catch (const std::exception& e) {
            setError(ErrTaskException, readableTypeName(&typeid(e)) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        } catch (...) {
            // Something thrown that is not a std::exception has no message, so only its type name
            // is reported.
            setError(ErrTaskException, readableTypeName(abi::__cxa_current_exception_type()) + QStringLiteral(": "));
        }
        if (OnDone && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), OnDone, Qt::QueuedConnection);
    });
    // Has to come before start(), because the worker may reach TakeOver before start() returns.
    // The pool deletes the task after it has run.
    platform::HandOver(&handOverToken);
    QThreadPool::globalInstance()->start(task);
}

} // namespace resbok::device
