/*
 * Exercises the secret store from its key derivation up to the look-up by identifier. A secret
 * goes through EncipherSecret and comes back through RevealSecretWith, which works in a caller's
 * SecretScratch so that the tests can inspect the buffers afterwards. The fixed 16-byte key feeds
 * the first three tests, while the last one takes no key and reads the program's own stored
 * values.
 */
#include "server/secret_vault.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace resbok::server;

namespace {

const StoreKey key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

bool allZero(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

} // namespace

TEST(CredentialStore, EncipheredTextRevealsUnderItsOwnIdentifierOnly)
{
    const QByteArray plain = QString::fromUtf8("lösen-ord").toUtf8();
    const QByteArray stored = EncipherSecret(plain, TSecretId::sidQuindlePassword, key);
    EXPECT_NE(stored, plain);
    SecretScratch scratch;
    EXPECT_EQ(RevealSecretWith(stored, TSecretId::sidQuindlePassword, key, scratch), QString::fromUtf8("lösen-ord"));
    // The wrong identifier raises no error: it derives another key and so yields other text.
    EXPECT_NE(RevealSecretWith(stored, TSecretId::sidQuindleUser, key, scratch), QString::fromUtf8("lösen-ord"));
}

TEST(CredentialStore, KeystreamIsChainedSha256BlocksCutToLength)
{
    // Independent of the implementation: key = SHA-256(store key || id), block i = SHA-256(key || le32(i)).
    QByteArray seed(reinterpret_cast<const char*>(key.data()), 16);
    // The identifier enters the hash as one byte, so this holds only while sidMapKey has the value
    // 7.
    seed.append(char(7));
    const QByteArray derived = QCryptographicHash::hash(seed, QCryptographicHash::Sha256);
    EXPECT_EQ(DeriveSecretKey(key, TSecretId::sidMapKey), derived);

    QByteArray expected;
    for (char block : {char(0), char(1)})
        expected += QCryptographicHash::hash(QByteArray(derived + QByteArray(1, block) + QByteArray(3, 0)),
                                             QCryptographicHash::Sha256);
    EXPECT_EQ(SecretKeystream(derived, 39), expected.left(39)); // 39 bytes: the second block cut to 7
}

TEST(CredentialStore, RevealWipesKeyKeystreamAndPlainBytes)
{
    const QByteArray stored = EncipherSecret("a-secret-of-some-length-beyond-32-bytes", TSecretId::sidMapKey, key);
    SecretScratch scratch;
    EXPECT_EQ(RevealSecretWith(stored, TSecretId::sidMapKey, key, scratch), "a-secret-of-some-length-beyond-32-bytes");
    // Sizes are checked first because std::all_of is true for an empty range: buffers that were
    // released instead of zeroed would otherwise pass.
    EXPECT_EQ(scratch.key.size(), 32);
    EXPECT_EQ(scratch.stream.size(), stored.size());
    EXPECT_EQ(scratch.plain.size(), stored.size());
    EXPECT_TRUE(allZero(scratch.key) && allZero(scratch.stream) && allZero(scratch.plain));

    QString text = QStringLiteral("hemligt");
    QString alias = text; // shares storage until written
    WipeText(text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(alias, "hemligt"); // only the wiped copy's own storage is overwritten
}

TEST(CredentialStore, FolderLookUpRevealsOnlyFolderSecrets)
{
    EXPECT_EQ(GetFolderSecret(TSecretId::sidKavlonUser), "kavlon");
    EXPECT_EQ(GetFolderSecret(TSecretId::sidQuindlePassword), "quindle-pass");
    EXPECT_EQ(GetFolderSecret(TSecretId::sidFtpHost), "ftp.brastavik.test");
    EXPECT_TRUE(GetFolderSecret(TSecretId::sidApiUser).isEmpty());
    EXPECT_TRUE(GetFolderSecret(TSecretId::sidApiPassword).isEmpty());
    EXPECT_TRUE(GetFolderSecret(TSecretId::sidMapKey).isEmpty());
    // sidApiUser came back empty above yet has a value here, so the empty answer is the folder
    // look-up declining it.
    EXPECT_EQ(RevealStoredSecret(TSecretId::sidApiUser), "api");
}
