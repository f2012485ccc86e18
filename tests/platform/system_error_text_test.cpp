// Why a file operation failed, in Swedish: the table, and the reason of real failing writes.

#include "platform/atomic_file.h"
#include "platform/system_error_text.h"
#include "support/files/full_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace resbok;
using namespace resbok::platform;

TEST(SystemErrorText, TheReasonsAUserMeetsAreSwedish)
{
    struct Case {
        int errnum;
        const char* text;
    };
    const Case cases[] = {
        {EACCES, "Åtkomst nekad"},
        {EPERM, "Åtgärden är inte tillåten"},
        {ENOSPC, "Inget ledigt utrymme på enheten"},
        {EDQUOT, "Diskkvoten är överskriden"},
        {ENOENT, "Filen eller mappen finns inte"},
        {EROFS, "Filsystemet är skrivskyddat"},
        {EIO, "In- eller utmatningsfel på enheten"},
        {EEXIST, "Filen finns redan"},
        {ENOTDIR, "En del av sökvägen är inte en mapp"},
        {ENAMETOOLONG, "Filnamnet är för långt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorText(c.errnum), QString::fromUtf8(c.text)) << c.errnum;
    // One the table does not know keeps the system's words, with its number.
    const QString other = SystemErrorText(EPROTO);
    EXPECT_TRUE(other.startsWith(QStringLiteral("Systemfel %1 (").arg(EPROTO))) << other.toStdString();
    EXPECT_TRUE(other.contains(QString::fromLocal8Bit(std::strerror(EPROTO))));
}

TEST(SystemErrorText, AFileDeviceGivesItsReasonInSwedish)
{
    QFile missing(QStringLiteral("/finns/inte/alls.txt"));
    ASSERT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileErrorText(missing), QStringLiteral("Filen eller mappen finns inte"));

    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("fil")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QFile below(dir.filePath(QStringLiteral("fil/under.txt")));  // its folder is a file
    ASSERT_FALSE(below.open(QIODevice::WriteOnly));
    EXPECT_EQ(FileErrorText(below), QStringLiteral("En del av sökvägen är inte en mapp"));

    // The framework refuses a folder with words of its own.
    QFile folder(dir.path());
    ASSERT_FALSE(folder.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileErrorText(folder), QStringLiteral("Är en mapp"));
}

// The writes behind every data file's save name their cause: a full disk, a folder that is a file.
TEST(AtomicFile, AFailedWriteNamesItsCauseInSwedish)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Log_1.bin"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray("förra")));
    // Larger than any buffer on the way, so the disk takes part of one write and refuses the rest,
    // as a disk that fills up during a save does.
    const QByteArray big(3 * 1024 * 1024, 'x');
    for (long long room : {0LL, 100LL * 1024, 2LL * 1024 * 1024}) {
        SCOPED_TRACE(room);
        WriteResult written;
        {
            resbok::test::FullDisk full(dir.path(), room);
            written = writeFileAtomically(path, big, platform::withSuffixReplaced(path, QStringLiteral(".bak")));
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(written.error, QStringLiteral("Kan inte skriva %1: Inget ledigt utrymme på enheten").arg(path));
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("förra"));  // the previous content stays
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
    }

    const QString plain = dir.filePath(QStringLiteral("fil"));
    ASSERT_TRUE(writeFileAtomically(plain, QByteArray("x")));
    const WriteResult below = writeFileAtomically(plain + QStringLiteral("/under.bin"), QByteArray("y"));
    EXPECT_FALSE(below);
    EXPECT_EQ(below.error, QStringLiteral("Kan inte skapa en temporär fil i %1: En del av sökvägen är inte en mapp").arg(plain));
}
