/*
 * Settles where the program keeps its data and temporary files, and finds files there whatever the
 * case of their names. The folder functions return paths ending in "/", so a file name can be
 * appended directly. The existence test relies on the name lookup, which falls back to the name as
 * given.
 */
#include "platform/data_folder.h"

#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace resbok::platform {

static QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString defaultDataFolder()
{
    return withSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                     + QStringLiteral("/Brastavik AB/Resbok"));
}

QString dataFolder(const SettingsStore& settings)
{
    const QString path = settings.string(QLatin1String(keys::Path)).trimmed();
    if (path.isEmpty())
        return defaultDataFolder();
    // cleanPath drops a trailing slash, so it is put back afterwards: "/data//x/" becomes
    // "/data/x/".
    return withSlash(QDir::cleanPath(path));
}

QString resolveFileName(const QString& dir, const QString& name)
{
    const QDir d(dir);
    // An exact name wins over one differing in case when both exist.
    if (d.exists(name))
        return d.filePath(name);
    // Sorted, so that among several case variants the choice does not depend on directory order.
    const QStringList all = d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : all)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(entry);
    return d.filePath(name);
}

bool fileExistsAnyCase(const QString& dir, const QString& name)
{
    return QFileInfo::exists(resolveFileName(dir, name));
}

QStringList matchFilesAnyCase(const QString& dir, const QString& wildcard)
{
    // Anchored at both ends: "log_*.bin" matches "Log_12.BIN" but not "Log_12.bin.old".
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(wildcard, QRegularExpression::UnanchoredWildcardConversion)
                                    .prepend(QLatin1Char('^')).append(QLatin1Char('$')),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const QStringList all = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : all)
        if (re.match(entry).hasMatch())
            out << entry;
    out.sort(Qt::CaseInsensitive);
    return out;
}

QString privateTempFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    const QString dir = base + QStringLiteral("/resbok-tmp");
    // mkpath follows the umask, so the owner-only mode is set afterwards, on an existing folder
    // too.
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return withSlash(dir);
}

} // namespace resbok::platform
