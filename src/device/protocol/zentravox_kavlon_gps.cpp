// GPS pass-through: the recorder stops reading commands and relays the serial line of its GPS
// receiver (or of its WiFi module) to the computer. The computer talks to the receiver at the
// receiver's own rate, and brings the recorder back to command mode by dropping the line rate to
// 300 baud for a moment. The device information uses it to learn which receiver is inside.

#include "device/protocol/zentravox_kavlon.h"

#include <QDate>
#include <QElapsedTimer>
#include <QLocale>

#include <cmath>
#include <cstring>

namespace resbok::device {

namespace {

// The 5 % windows that NearBaud puts around these rates do not overlap, so at most one entry can
// match a measured rate.
constexpr std::uint32_t kNominalRates[] = {300,   1200,  2400,  4800,  9600,   14400,  19200,
                                           28800, 38400, 57600, 74880, 115200, 230400};

// XOR of the bytes between '$' and '*', neither included. An empty body gives 0.
std::uint8_t nmeaChecksum(const QByteArray& body)
{
    std::uint8_t x = 0;
    for (char c : body)
        x ^= static_cast<std::uint8_t>(c);
    return x;
}

// Takes both letter cases and returns -1 for anything that is not a hexadecimal digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Whether a received sentence ("$...*hh") carries the right checksum.
bool sentenceChecksumOk(const QByteArray& s)
{
    const qsizetype star = s.indexOf('*');
    // Refuses a sentence with no star, with a star in first place, or with fewer than two
    // characters after it, so the two reads below stay inside the array.
    if (star < 1 || s.size() < star + 3)
        return false;
    const int hi = hexValue(s[star + 1]), lo = hexValue(s[star + 2]);
    // In "$PNMRX111,HOT*17" the body XORs to 0x17, and the digits give 1 * 16 + 7 = 23, the same
    // value.
    return hi >= 0 && lo >= 0 && nmeaChecksum(s.mid(1, star - 1)) == hi * 16 + lo;
}

} // namespace

// The tolerance is taken from Baud, so the arguments cannot be swapped. For 9600 the window runs
// from about 9120 to 10080.
bool TZentravoxKavlon::NearBaud(double Test, double Baud)
{
    const float t = static_cast<float>(Test), b = static_cast<float>(Baud);
    return b * 0.95f <= t && t <= b * 1.05f;
}

// Snaps a computed rate to a nominal one. 115385 becomes 115200, while 12000 lies between the
// windows of 9600 and 14400 and gives 0, which callers must treat as no usable rate.
std::uint32_t TZentravoxKavlon::GoodBaud(double Rate)
{
    for (std::uint32_t nominal : kNominalRates)
        if (NearBaud(Rate, nominal))
            return nominal;
    return 0;
}

bool TZentravoxKavlon::SetBaud(std::uint32_t rate) { return port_.Baudrate(rate); }

void TZentravoxKavlon::ClearReceiveBuffer() { port_.ClearBuffers(); }

// Puts the recorder in pass-through and leaves the line rate in GPSbaud, which ChangeBaudAndRate
// compares against later. After a true return the recorder takes no commands until DisableGPS has
// run.
bool TZentravoxKavlon::EnableGPS(bool ClearBuffer)
{
    if (!IsGPSTalkCapable)
        return false;
    if (IsKavlon) {
        // The recorder tells the divisor of its GPS line; the rate follows from its clock.
        AddKavlonCommand('k');
        if (!SendCommand() || ReceiveData(2) != 2)
            return false;
        // Low byte first: 0x70 and 0x02 make 624. The value is taken out of InBuffer before the
        // status is fetched.
        const unsigned divisor = InBuffer[0] | (InBuffer[1] << 8);
        GetKavlonAckNack(true, true, true);
        // The same rate needs a different divisor on each clock: 9600 baud is 6000000 / (624 + 1)
        // or 12000000 / (1249 + 1).
        const double clock = MemoryTypeString == QLatin1String("128Mbit") ? 6000000.0 : 12000000.0;
        const float rate = static_cast<float>(clock / (divisor + 1));
        GPSbaud = GoodBaud(std::round(rate));
        // No nominal rate near it: stay in command mode rather than hang the line up at 0 baud.
        if (GPSbaud == 0) {
            setError(ErrRecorderReported, tr("Okänd hastighet på GPS-mottagarens serieport"));
            return false;
        }
        // The command has to leave at the old rate; only then may the port move to the receiver's
        // rate.
        AddKavlonCommand('b');
        if (!SendCommand() || !SetBaud(GPSbaud))
            return false;
        WaitMs(100);
        // A receiver that keeps talking can refill the queue after each clear, so the number of
        // tries is bounded.
        if (ClearBuffer)
            for (int i = 0; i < 10 && port_.RxQue() > 0; ++i)
                port_.ClearBuffers();
        return true;
    }
    // The rate is fixed at 9600 here instead of being asked for, and the buffers are cleared
    // whatever ClearBuffer says.
    if (IsZentravox) {
        GPSbaud = 9600;
        AddZentravoxCommand('D');
        if (!SendZentravoxCommand())
            return false;
        WaitMs(100);
        if (!SetBaud(9600))
            return false;
        WaitMs(100);
        port_.ClearBuffers();
        return true;
    }
    return false;
}

// Success means that the recorder has answered a command again, not merely that the line rate was
// restored.
bool TZentravoxKavlon::DisableGPS()
{
    if (!IsGPSTalkCapable)
        return false;
    if (IsKavlon) {
        // A moment at 300 baud is the recorder's signal to return to command mode.
        SetBaud(300);
        WaitMs(300);
        SetBaud(9600);
        // The answer to 'a' is the identification once more. It is not needed here, so
        // ClearRxBuffer(1) keeps only the last byte, the status.
        AddKavlonCommand('a');
        if (!SendCommand() || !ClearRxBuffer(1))
            return false;
        ClearKavlonNack();
        return true;
    }
    if (IsZentravox) {
        SetBaud(9600);
        WaitMs(100);
        SetBaud(300);
        WaitMs(300);
        SetBaud(9600);
        AddZentravoxCommand('A');
        if (!SendZentravoxCommand() || GetZentravoxAnswer(1) != 1)
            return false;
        // Same ready test as in identifyZentravox: 0x00 and 0x04 pass, any other bit fails.
        return (InBuffer[0] & ~0x04) == 0;
    }
    return false;
}

// Cuts the data into pieces of the port's transmit buffer: with a 64-byte buffer, 150 bytes go as
// 64, 64 and 22. A Count of 0 sends nothing and returns true. The loop needs a buffer size above
// zero to advance.
bool TZentravoxKavlon::SendBuffer(const std::uint8_t* Buffer, std::size_t Count)
{
    const std::size_t piece = static_cast<std::size_t>(port_.TX_Buffer_size());
    for (std::size_t done = 0; done < Count;) {
        const std::size_t n = std::min(piece, Count - done);
        std::memcpy(port_.TX_Buffer.data(), Buffer + done, n);
        // Each piece is flushed before the next round overwrites TX_Buffer.
        if (!port_.Write(static_cast<int>(n)) || !port_.FlushWriteBuffer())
            return false;
        done += n;
    }
    return true;
}

bool TZentravoxKavlon::SendString(const QByteArray& S)
{
    return SendBuffer(reinterpret_cast<const std::uint8_t*>(S.constData()), static_cast<std::size_t>(S.size()));
}

// S must start with '$' and carry no star of its own, because the checksum is made of everything
// after the first character. "$PMTK605" goes out as "$PMTK605*31" with a line end.
bool TZentravoxKavlon::SendGPS(const QByteArray& S)
{
    const QByteArray body = S.mid(1);
    return SendString(S + '*' + QByteArray::number(nmeaChecksum(body), 16).toUpper().rightJustified(2, '0') + "\r\n");
}

// Scans the incoming bytes for the Lookfor prefix, then collects up to the line end. Lookfor must
// not be empty. Maxwait covers the whole call, not each byte. The first sentence that matches ends
// the search: with a wrong checksum the result is false, though Response still holds the text.
bool TZentravoxKavlon::ReceiveGPS(const QByteArray& Lookfor, QByteArray& Response, int Maxwait, bool Glonass)
{
    Response.clear();
    QByteArray collected;
    bool begun = false;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qint64 left = Maxwait - clock.elapsed();
        if (left <= 0 || Cancelled || !port_.PortOpen())
            return false;
        if (port_.ReadAvailable(1, static_cast<int>(left)) < 1)
            continue;
        const char c = static_cast<char>(port_.RX_Buffer[0]);
        if (begun) {
            if (c == '\r' || c == '\n') {
                Response = collected;
                return sentenceChecksumOk(Response);
            }
            collected += c;
            continue;
        }
        // With Glonass set, a 'P' in third place also accepts 'N', so "$GPGGA" finds "$GNGGA" too.
        auto fits = [&](qsizetype at, char ch) {
            return ch == Lookfor[at] || (Glonass && at == 2 && Lookfor[at] == 'P' && ch == 'N');
        };
        if (!fits(collected.size(), c)) {
            // Start again, with this byte as a possible first character.
            collected.clear();
            // In "$G$GPGGA" the second '$' fails as third character but opens a new match;
            // dropping it would lose the sentence.
            if (!fits(0, c))
                continue;
        }
        collected += c;
        begun = collected.size() == Lookfor.size();
    }
}

// Field n follows the n-th comma, so 0 is the sentence name itself. For "$PMTK705,ABC,0001*hh",
// field 2 is "0001". A missing field and an empty one both come back empty.
QByteArray TZentravoxKavlon::GetNMEA(const QByteArray& Sentence, int n)
{
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        start = Sentence.indexOf(',', start);
        if (start < 0)
            return {};
        ++start;
    }
    qsizetype end = start;
    while (end < Sentence.size() && Sentence[end] != ',' && Sentence[end] != '*')
        ++end;
    return Sentence.mid(start, end - start);
}

// Buffer must have room for MessageLength bytes. The content is not checked beyond the first byte,
// and after a timeout Buffer may be partly filled.
bool TZentravoxKavlon::CatchMessage(std::uint8_t StartChar, int MessageLength, std::uint8_t* Buffer, int TimeOut)
{
    int got = 0;
    QElapsedTimer clock;
    clock.start();
    while (got < MessageLength) {
        const qint64 left = TimeOut - clock.elapsed();
        if (left <= 0 || Cancelled || !port_.PortOpen())
            return false;
        if (port_.ReadAvailable(1, static_cast<int>(left)) < 1)
            continue;
        const std::uint8_t b = port_.RX_Buffer[0];
        // Only the first byte is compared, so the start value may occur again inside the message
        // as data.
        if (got == 0 && b != StartChar)
            continue;
        Buffer[got++] = b;
    }
    return true;
}

// A Zentravox is asked in three ways, first in binary, then with a NemeriX sentence, then with a
// MediaTek one; a Kavlon gets only the last. Every exit after a successful EnableGPS runs
// DisableGPS, since later commands would otherwise go to the receiver. New branches must keep to
// that.
bool TZentravoxKavlon::IdentifyGPS()
{
    GPSInfoString.clear();
    if (!EnableGPS(true))
        return false;
    auto unknown = [this] {
        GPSInfoString = QStringLiteral("Okänd");
        DisableGPS();
        return false;
    };
    QByteArray sentence;
    if (IsZentravox) {
        static const std::uint8_t query[] = {0xA0, 0xA1, 0x00, 0x02, 0x02, 0x01, 0x03, 0x0D, 0x0A};
        // One buffer serves all three messages and is sized for the longest. After the third call
        // it holds only the 21-byte message, so the offsets below count from that message's start
        // byte.
        std::uint8_t msg[21] = {};
        SendBuffer(query, sizeof query);
        if (CatchMessage(0xA0, 9, msg, 3000)) {
            // The acknowledgement, then the software version; a part that never comes means no
            // receiver answered, never a name made of an unfilled buffer.
            if (!CatchMessage(0xA0, 9, msg, 1000) || !CatchMessage(0xA0, 21, msg, 1000))
                return unknown();
            // The year byte counts from 2000, so 13 means 2013.
            const QString revision
                = QLocale().toString(QDate(2000 + msg[15], msg[16], msg[17]), QLocale::ShortFormat);
            GPSInfoString = QStringLiteral("SkyTraq, Kernel %1.%2.%3 Version %4.%5.%6 Revision %7")
                                .arg(msg[7]).arg(msg[8]).arg(msg[9])
                                .arg(msg[11]).arg(msg[12]).arg(msg[13])
                                .arg(revision);
            DisableGPS();
            return true;
        }
        SendString(QByteArrayLiteral("\r\n$PNMRX111,HOT*17\r\n"));
        if (ReceiveGPS("$PNM", sentence, 3000)) {
            // Strips the '$' and everything from the star on. The star is known to be there
            // because ReceiveGPS has already checked the checksum.
            QByteArray text = sentence.mid(1, sentence.indexOf('*') - 1);
            const qsizetype name = text.indexOf("NemeriX");
            GPSInfoString = QString::fromLatin1(name >= 0 ? text.mid(name) : text);
            DisableGPS();
            return true;
        }
    }
    SendGPS("$PMTK605");
    if (ReceiveGPS("$PMTK705", sentence, 1000)) {
        bool ok = false;
        const QByteArray model = GetNMEA(sentence, 2);
        // The model must be a decimal number; "0001" is shown as 1.
        const int modelId = model.toInt(&ok, 10);
        if (!ok)
            return unknown();  // back to command mode before the failure is told
        GPSInfoString = QStringLiteral("MediaTek Firmware Release ") + QString::fromLatin1(GetNMEA(sentence, 1))
                        + QStringLiteral(" Model ID ") + QString::number(modelId);
        DisableGPS();
        return true;
    }
    return unknown();
}

// Pulses the DTR line for 100 ms. The result tells only whether DTR could be raised again.
bool TZentravoxKavlon::ResetGPS()
{
    if (!IsKavlon)
        return false;
    port_.DTR(false);
    WaitMs(100);
    return port_.DTR(true);
}

// Measures the time between two GGA sentences. Pass JumpToGpsMode as false when the line is
// already in pass-through; the mode is then left alone. On failure GpsUpdateRate keeps its old
// value.
bool TZentravoxKavlon::GetGpsUpdateRate(bool JumpToGpsMode)
{
    if (IsZentravox) {
        GpsUpdateRate = 1000;
        return true;
    }
    if (!IsKavlon)
        return false;
    if (JumpToGpsMode && !EnableGPS(false))
        return false;
    // Sentences already waiting would arrive back to back and make the interval look far too
    // short.
    port_.ClearBuffers();
    QByteArray sentence;
    bool ok = ReceiveGPS("$GPGGA", sentence, 3000, true);
    QElapsedTimer interval;
    interval.start();
    ok = ok && ReceiveGPS("$GPGGA", sentence, 3000, true);
    if (ok) {
        const qint64 t = interval.elapsed();
        // Snaps the measured milliseconds to a usual rate: 980 gives 1000, 210 gives 200 and 60
        // gives 100. Values up to 50 are kept as measured.
        GpsUpdateRate = t >= 1500 ? 2000 : t >= 750 ? 1000 : t >= 350 ? 500 : t >= 150 ? 200 : t > 50 ? 100 : static_cast<int>(t);
    }
    if (JumpToGpsMode)
        DisableGPS();
    return ok;
}

// Changes the receiver's line rate and update interval, in an order that depends on the direction
// of the rate change. GPSbaud and GpsUpdateRate are updated only at the end, so after a failure
// they still hold the earlier values.
bool TZentravoxKavlon::ChangeBaudAndRate(std::uint32_t new_baud, int new_rate, bool JumpToGpsMode)
{
    if (!IsKavlon)
        return false;
    if (new_baud == GPSbaud && new_rate == GpsUpdateRate)
        return true;
    if (JumpToGpsMode && !EnableGPS(true))
        return false;
    // Thins out the two sentences given k so that they come about once a second: 100 ms * 10, 200
    // ms * 5 and 500 ms * 2 all make 1000 ms.
    const int k = new_rate <= 100 ? 10 : new_rate <= 200 ? 5 : new_rate <= 500 ? 2 : 1;
    SendGPS("$PMTK314,0,1,1,1," + QByteArray::number(k) + ',' + QByteArray::number(k) + ",0,0,0,0,0,0,0,0");
    WaitMs(250);
    QByteArray sentence;
    bool ok = true;
    // Falls back to one second while no interval has been measured, which gives the check below
    // 2000 ms to wait.
    const int oldRate = GpsUpdateRate > 0 ? GpsUpdateRate : 1000;
    // Towards a slower line the interval is changed first, so a longer one has already cut the
    // traffic when the line narrows. The wait for GGA is therefore based on new_rate.
    if (new_baud < GPSbaud) {
        if (new_rate != GpsUpdateRate) {
            SendGPS("$PMTK220," + QByteArray::number(new_rate));
            WaitMs(250);
        }
        // Sent at the old rate; the computer follows only after the pause. The GGA sentence then
        // shows that both ends talk at the new rate.
        SendGPS("$PMTK251," + QByteArray::number(new_baud));
        WaitMs(250);
        ok = SetBaud(new_baud);
        port_.ClearBuffers();
        ok = ok && ReceiveGPS("$GPGGA", sentence, 2 * new_rate, true);
    } else if (new_baud > GPSbaud) {
        // Towards a faster line the order is reversed: the line is widened before the sentences
        // come more often. The receiver still runs at its old interval during the check, hence
        // oldRate.
        SendGPS("$PMTK251," + QByteArray::number(new_baud));
        WaitMs(250);
        ok = SetBaud(new_baud);
        port_.ClearBuffers();
        ok = ok && ReceiveGPS("$GPGGA", sentence, 2 * oldRate, true);
        if (ok && new_rate != GpsUpdateRate) {
            SendGPS("$PMTK220," + QByteArray::number(new_rate));
            WaitMs(250);
        }
    } else {
        // With equal line rates the intervals must differ, or the early return above would have
        // been taken.
        SendGPS("$PMTK220," + QByteArray::number(new_rate));
        WaitMs(250);
    }
    if (!ok)
        return false;
    if (JumpToGpsMode)
        DisableGPS();
    GpsUpdateRate = new_rate;
    GPSbaud = new_baud;
    return true;
}

// Works like EnableGPS, but towards the WiFi module and with the rate kept in WIFIbaud.
bool TZentravoxKavlon::EnableWifi()
{
    if (!IsKavlon || !IsWIFI || !IsPic32)
        return false;
    AddKavlonCommand('q');
    if (!SendCommand() || ReceiveData(2) != 2)
        return false;
    const unsigned divisor = InBuffer[0] | (InBuffer[1] << 8);
    GetKavlonAckNack(true, true, true);
    // The clock is 12000000 here, although the same 128Mbit recorders use 6000000 for the GPS
    // line, so the two calculations cannot be merged. Divisor 103 gives 115385, which becomes
    // 115200.
    WIFIbaud = GoodBaud(std::round(static_cast<float>(12000000.0 / (divisor + 1))));
    if (WIFIbaud == 0)
        return false;
    AddKavlonCommand('b');
    if (!SendCommand() || !SetBaud(WIFIbaud))
        return false;
    WaitMs(50);
    SendString("AT");
    WaitMs(100);
    port_.ClearBuffers();
    return true;
}

// Uses the WIFIbaud left by EnableWifi, so that call must have come first.
bool TZentravoxKavlon::DisableWIFI()
{
    if (!IsKavlon)
        return false;
    SetBaud(300);
    WaitMs(300);
    SetBaud(WIFIbaud);
    AddKavlonCommand('a');
    if (!SendCommand() || !ClearRxBuffer(1))
        return false;
    ClearKavlonNack();
    return true;
}

// Clears old input first, so that an earlier "OK" cannot be taken for the answer to this command.
// Without WaitForOK, true means only that the text was sent.
bool TZentravoxKavlon::SendATcommand(const QByteArray& S, bool WaitForOK)
{
    port_.ClearBuffers();
    if (!SendString(S + "\r\n"))
        return false;
    return !WaitForOK || GetATResponse("OK", 1000);
}

// Reads lines until one starts with LookFor and leaves that line in AT_Result. Other non-empty
// lines are shown and skipped. Timeout covers the whole search.
bool TZentravoxKavlon::GetATResponse(const QByteArray& LookFor, int Timeout)
{
    QByteArray line;
    bool cr = false, lf = false;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        const qint64 left = Timeout - clock.elapsed();
        if (left <= 0 || Cancelled || !port_.PortOpen())
            return false;
        if (port_.ReadAvailable(1, static_cast<int>(left)) < 1)
            continue;
        const char c = static_cast<char>(port_.RX_Buffer[0]);
        if (c == '\r' || c == '\n') {
            (c == '\r' ? cr : lf) = true;
            // A line ends once both CR and LF have come, in either order. A single one does not
            // end it: "AB\rCD\r\n" is read as "ABCD".
            if (cr && lf) {
                if (!line.isEmpty()) {
                    ShowMemo(QString::fromLatin1(line));
                    if (line.startsWith(LookFor)) {
                        AT_Result = QString::fromLatin1(line);
                        return true;
                    }
                }
                line.clear();
                cr = lf = false;
            }
            continue;
        }
        line += c;
        cr = lf = false;
    }
}

int TZentravoxKavlon::CharsInReceiveBuffer()
{
    const int n = port_.RxQue();
    // Asked after the queue was read, so a port found closed is reported as a lost connection and
    // 0 characters.
    if (!port_.PortOpen()) {
        Portname.clear();
        IsConnected = false;
        return 0;
    }
    return n;
}

} // namespace resbok::device
