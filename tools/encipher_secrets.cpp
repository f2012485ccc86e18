// Enciphers the credential store's values for a deployment set and prints them as the C++
// constants of deploy/<set>/deployment_values.cpp.
//
//   resbok-encipher-secrets <32 hex digits store key | --new-key> < values.txt
//
// values.txt holds lines "sidApiUser=<text>" (any of the eight identifiers; missing ones stay
// empty). Feed it from a file kept outside the repository: the plain values never belong there.
#include "server/secret_vault.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <openssl/rand.h>

#include <cstdio>
#include <map>

using namespace resbok::server;

namespace {

const char* const names[] = {"sidApiUser",    "sidApiPassword", "sidFtpHost",         "sidKavlonUser",
                             "sidKavlonPassword", "sidQuindleUser", "sidQuindlePassword", "sidMapKey"};

QString bytesLiteral(const QByteArray& bytes)
{
    QStringList parts;
    for (char c : bytes)
        parts << QStringLiteral("0x%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    return parts.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <32 hex digits store key | --new-key> < values.txt\n", argv[0]);
        return 2;
    }
    StoreKey key{};
    if (QByteArray(argv[1]) == "--new-key") {
        if (RAND_bytes(key.data(), int(key.size())) != 1)
            return 1;
    } else {
        const QByteArray raw = QByteArray::fromHex(argv[1]);
        if (raw.size() != qsizetype(key.size()) || QByteArray(argv[1]).size() != 32) {
            std::fprintf(stderr, "the store key must be 32 hex digits\n");
            return 2;
        }
        std::copy(raw.begin(), raw.end(), key.begin());
    }

    std::map<int, QByteArray> stored;
    QTextStream in(stdin);
    while (!in.atEnd()) {
        QString line = in.readLine();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')) || eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        int id = -1;
        for (int i = 0; i < 8; ++i)
            if (name == QLatin1String(names[i]))
                id = i;
        if (id < 0) {
            std::fprintf(stderr, "unknown identifier %s\n", qPrintable(name));
            return 2;
        }
        QByteArray plain = line.mid(eq + 1).toUtf8();
        stored[id] = EncipherSecret(plain, static_cast<TSecretId>(id), key);
        WipeBytes(plain);
        WipeText(line);
    }

    QTextStream out(stdout);
    out << "constexpr std::array<std::uint8_t, 16> storeKey = {"
        << bytesLiteral(QByteArray(reinterpret_cast<const char*>(key.data()), 16)) << "};\n";
    for (int i = 0; i < 8; ++i)
        out << "constexpr std::uint8_t " << names[i] << "[] = {" << (stored.count(i) ? bytesLiteral(stored[i]) : QStringLiteral("0"))
            << "}; // " << (stored.count(i) ? stored[i].size() : 0) << " bytes\n";
    return 0;
}
