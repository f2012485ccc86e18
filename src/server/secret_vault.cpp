/*
 * Enciphers and deciphers secrets by XOR with a keystream made from SHA-256. The store key and a
 * secret's identifier give a key, the key gives as many keystream bytes as the secret is long, and
 * both directions use these same two steps. Working buffers are zeroed by WipeOnExit guards or by
 * explicit calls.
 */
#include "server/secret_vault.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace resbok::server {

namespace {

void sha256Into(const QByteArray& input, QByteArray& digest)
{
    digest.resize(SHA256_DIGEST_LENGTH);
    SHA256(reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()),
           reinterpret_cast<unsigned char*>(digest.data()));
}

} // namespace

void WipeBytes(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size())); // data() detaches: only our copy is wiped
}

void WipeText(QString& text)
{
    if (!text.isEmpty())
        OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
    text.squeeze();
}

QByteArray DeriveSecretKey(const StoreKey& storeKey, TSecretId id)
{
    // The identifier adds one byte to the 16 of the store key, so each secret has its own
    // keystream. Renumbering TSecretId would make bytes already enciphered unreadable.
    QByteArray buffer(reinterpret_cast<const char*>(storeKey.data()), qsizetype(storeKey.size()));
    buffer.append(char(static_cast<std::uint8_t>(id)));
    WipeOnExit wipeBuffer(buffer);
    QByteArray key;
    sha256Into(buffer, key);
    return key;
}

QByteArray SecretKeystream(const QByteArray& seed, qsizetype count)
{
    QByteArray stream;
    // With the full length reserved, append does not move the stream and leave an unwiped old
    // block behind.
    stream.reserve(count);
    QByteArray work = seed;
    work.append(4, '\0');
    QByteArray digest;
    WipeOnExit wipeWork(work);
    WipeOnExit wipeDigest(digest);
    const qsizetype counterAt = seed.size();
    // For a count of 40, block 0 gives 32 bytes and block 1 the remaining 8; for 0 nothing is
    // hashed.
    for (std::uint32_t block = 0; stream.size() < count; ++block) {
        for (int b = 0; b < 4; ++b)
            work[counterAt + b] = char((block >> (8 * b)) & 0xFF);
        sha256Into(work, digest);
        stream.append(digest.constData(), std::min<qsizetype>(digest.size(), count - stream.size()));
    }
    return stream;
}

QString RevealSecretWith(const QByteArray& stored, TSecretId id, const StoreKey& storeKey, SecretScratch& scratch)
{
    scratch.key = DeriveSecretKey(storeKey, id);
    scratch.stream = SecretKeystream(scratch.key, stored.size());
    scratch.plain = QByteArray(stored.size(), '\0');
    for (qsizetype i = 0; i < stored.size(); ++i)
        scratch.plain[i] = char(stored[i] ^ scratch.stream[i]);
    // The text is a separate copy and must be made before plain is zeroed.
    QString text = QString::fromUtf8(scratch.plain);
    WipeBytes(scratch.plain);
    WipeBytes(scratch.stream);
    WipeBytes(scratch.key);
    return text;
}

QByteArray EncipherSecret(const QByteArray& plain, TSecretId id, const StoreKey& storeKey)
{
    QByteArray key = DeriveSecretKey(storeKey, id);
    QByteArray stream = SecretKeystream(key, plain.size());
    WipeOnExit wipeKey(key);
    WipeOnExit wipeStream(stream);
    QByteArray out(plain.size(), '\0');
    for (qsizetype i = 0; i < plain.size(); ++i)
        out[i] = char(plain[i] ^ stream[i]);
    return out;
}

} // namespace resbok::server
