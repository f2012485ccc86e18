#pragma once
// The credential store: the program's service credentials are compiled in enciphered form only,
// and one is deciphered on demand by its identifier. Every buffer that held key, keystream or
// plain bytes is wiped before a reveal returns; the revealed text belongs to its caller.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace resbok::server {

enum class TSecretId : std::uint8_t {
    sidApiUser = 0,
    sidApiPassword = 1,
    sidFtpHost = 2,
    sidKavlonUser = 3,
    sidKavlonPassword = 4,
    sidQuindleUser = 5,
    sidQuindlePassword = 6,
    sidMapKey = 7,
};

using StoreKey = std::array<std::uint8_t, 16>;

// SHA-256 of the store key followed by the identifier's ordinal.
QByteArray DeriveSecretKey(const StoreKey& storeKey, TSecretId id);
// Count bytes of 32-byte blocks SHA-256(seed || i as 32-bit little endian), i = 0, 1, ...
QByteArray SecretKeystream(const QByteArray& seed, qsizetype count);

// The buffers one reveal works in; exposed so a test can see that they are wiped.
struct SecretScratch {
    QByteArray key;
    QByteArray stream;
    QByteArray plain;
};

// Deciphers stored bytes with the given store key; every scratch buffer holds zeros afterwards.
QString RevealSecretWith(const QByteArray& stored, TSecretId id, const StoreKey& storeKey, SecretScratch& scratch);
// Enciphers plain bytes (the deployment-data generator's side; the cipher is its own inverse).
QByteArray EncipherSecret(const QByteArray& plain, TSecretId id, const StoreKey& storeKey);

// Deciphers one stored secret with the deployment's store key.
QString RevealSecret(const QByteArray& stored, TSecretId id);
// Reveals the deployment's own stored secret of that identifier.
QString RevealStoredSecret(TSecretId id);
// The folder and FTP secrets only; any other identifier gives an empty text.
QString GetFolderSecret(TSecretId id);

void WipeBytes(QByteArray& bytes);
// Overwrites the text's own storage with zeros and empties it.
void WipeText(QString& text);

// Wipes a byte buffer when it goes out of scope.
class WipeOnExit {
public:
    explicit WipeOnExit(QByteArray& bytes) : bytes_(bytes) {}
    ~WipeOnExit() { WipeBytes(bytes_); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    QByteArray& bytes_;
};

} // namespace resbok::server
