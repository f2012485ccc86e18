/*
 * Reads the maker's index file and folder files over HTTP, and passes uploads, report lists and
 * the database date through a REST proxy created for each call. The index goes through fetch, line
 * splitting, cleaning and a check for its start-up keys; only then do the Get methods return
 * values from it. Folder downloads answer the login challenge with secrets revealed at that
 * moment. Some failures also leave a text in ErrorString, others show only in the return value.
 */
#include "server/server_files.h"

#include "deploy/deployment.h"
#include "platform/win1252.h"
#include "server/rest_connection.h"
#include "server/secret_vault.h"
#include "server/server_exceptions.h"
#include "server/server_methods_client.h"
#include "server/url_encoding.h"

#include <QCoreApplication>

#include <limits>

namespace resbok::server {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TZentravoxKavlon", text);
}

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

// Unlike QString::trimmed, this also strips control characters such as NUL. The second loop stops
// at begin, so a line of blanks alone gives an empty text.
QString trimControl(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlankOrControl(line[begin]))
        ++begin;
    while (end > begin && isBlankOrControl(line[end - 1]))
        --end;
    return line.mid(begin, end - begin);
}

} // namespace

QString UrlEncodePath(const QString& text)
{
    return PercentEncodeUtf8(text, true);
}

// The pointers are not owned and must outlive this object.
ServerFiles::ServerFiles(const HttpClient* http, const RestConnection* rest, QString webServer)
    : http_(http), rest_(rest), webServer_(std::move(webServer))
{
}

ServerFiles::ServerFiles(const HttpClient* http, const RestConnection* rest)
    : ServerFiles(http, rest, QString::fromUtf8(deploy::deployment().webServer))
{
}

QStringList ServerFiles::AnsiLines(const QByteArray& bytes)
{
    QString text = platform::win1252::decode(bytes);
    // Pairs go first: if lone CRs were replaced before them, each CR LF would become two line
    // ends. "a\r\nb\rc" gives a, b, c.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

bool ServerFiles::CleanStringList(QStringList& list)
{
    QStringList cleaned;
    for (const QString& line : std::as_const(list)) {
        // Trimming comes before the test, so an indented ";" line is dropped as a comment too.
        const QString t = trimControl(line);
        if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')))
            cleaned << t;
    }
    list = cleaned;
    return !list.isEmpty();
}

bool ServerFiles::LoadResbokIni()
{
    if (loaded_)
        return true;
    return LoadResbokIni(FetchResbokIni());
}

// Turns a ServerException into an error text, so a worker gets the failure as a value to hand on.
IndexDownload ServerFiles::FetchResbokIni() const
{
    if (http_ == nullptr)
        return {std::nullopt, tr("resbok.txt: ingen HTTP-klient tillgänglig.")};
    try {
        return {http_->get(webServer_ + QStringLiteral("resbok.txt"), IndexFileMaxBytes).body, {}};
    } catch (const ServerException& e) {
        return {std::nullopt, tr("resbok.txt gick inte att hämta: ") + e.message()};
    }
}

bool ServerFiles::LoadResbokIni(const IndexDownload& download)
{
    // An index already loaded stays in force and the new outcome is ignored, even when it carries
    // an error.
    if (loaded_)
        return true;
    ErrorString.clear();
    if (!download.body) {
        ErrorString = download.error;
        return false;
    }
    // The status is not looked at: an error page fails the test for the start-up keys.
    return LoadResbokIniText(*download.body);
}

// Replaces an index that is already loaded, and a failure leaves none: the former one is not
// restored.
bool ServerFiles::LoadResbokIniText(const QByteArray& body)
{
    ErrorString.clear();
    loaded_ = false;
    QStringList lines = AnsiLines(body);
    if (!CleanStringList(lines)) {
        resbokIni_.reset();
        ErrorString = tr("resbok.txt är tom.");
        return false;
    }
    resbokIni_ = lines;
    // Uses lookUp because GetIniString gives empty texts until loaded_ is set, which happens only
    // after this check. The lines must be in resbokIni_ by now for the same look-up to find them.
    for (const char* key : {"CURR_WIN64_VER", "MIN_WIN64_VER", "PAY_VER"}) {
        if (lookUp(QString::fromLatin1(key)).isEmpty()) {
            resbokIni_.reset();
            ErrorString = tr("resbok.txt saknar sina avsnitt, servern lämnade annat innehåll.");
            return false;
        }
    }
    loaded_ = true;
    return true;
}

// The blank in the prefix keeps a key from matching a longer one: "PAY_VER" does not find
// "PAY_VER2 5". From "PAY_VER  12" the text after the key is trimmed to "12". The first matching
// line wins. A missing key, and a key without a value, give an empty text.
QString ServerFiles::lookUp(const QString& item) const
{
    if (!resbokIni_)
        return {};
    const QString prefix = item + QLatin1Char(' ');
    for (const QString& raw : *resbokIni_) {
        const QString line = raw.trimmed();
        if (line.size() <= 2 || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(prefix)) // keys are compared case-sensitively
            return line.mid(item.size()).trimmed();
    }
    return {};
}

QString ServerFiles::GetIniString(const QString& item) const
{
    return loaded_ ? lookUp(item) : QString();
}

// Gives -1 when no index is loaded, the key is missing, or the value is not a whole number within
// int, such as "12a". A stored -1 looks the same to the caller.
int ServerFiles::GetIniInt(const QString& item) const
{
    const QString value = GetIniString(item);
    if (value.isEmpty())
        return -1;
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : -1;
}

void ServerFiles::NetHTTPClient1AuthEvent(const AuthChallenge& challenge, AuthAnswer& answer)
{
    // Case-sensitive, in this order: a URL naming both folders gets the quindle login.
    if (challenge.url.contains(QLatin1String("/kavlon/"))) {
        WipeText(answer.user);
        WipeText(answer.password);
        answer.user = GetFolderSecret(TSecretId::sidKavlonUser);
        answer.password = GetFolderSecret(TSecretId::sidKavlonPassword);
    }
    // Not an else branch: it wipes and replaces a login set just above. A URL with neither folder
    // leaves the answer untouched.
    if (challenge.url.contains(QLatin1String("/quindle/"))) {
        WipeText(answer.user);
        WipeText(answer.password);
        answer.user = GetFolderSecret(TSecretId::sidQuindleUser);
        answer.password = GetFolderSecret(TSecretId::sidQuindlePassword);
    }
}

// Throws without a client, where the bool operations return false. The path is not encoded here,
// so a caller with special characters encodes it first, as DownloadQuindle does.
HttpResponse ServerFiles::GetFile(const QString& relative, qint64 maxBytes, const ProgressHandler& progress) const
{
    if (http_ == nullptr)
        throw ENetException(tr("ingen HTTP-klient tillgänglig."));
    HttpRequest request;
    request.url = webServer_ + relative;
    request.maxBytes = maxBytes;
    request.auth = &ServerFiles::NetHTTPClient1AuthEvent;
    request.progress = progress;
    return http_->send(request);
}

bool ServerFiles::DownloadQuindle(const QString& path, QByteArray* stream)
{
    // The path is tested before encoding and by plain search, so a name such as "a..b" is refused
    // too.
    if (http_ == nullptr || stream == nullptr || path.contains(QLatin1String("..")) || path.contains(QLatin1Char('\\')))
        return false;
    try {
        HttpResponse response = GetFile(QStringLiteral("quindle/") + UrlEncodePath(path));
        // GetFile returns error statuses like any other; without this test an error page would
        // reach the caller as the file's content. The caller's buffer is written only on 200.
        if (response.status != 200)
            return false;
        *stream = std::move(response.body);
        return true;
    } catch (const ServerException&) {
        return false;
    }
}

bool ServerFiles::Upload(const QString& filename, QIODevice* stream)
{
    if (rest_ == nullptr || stream == nullptr)
        return false;
    if (!stream->seek(0))
        return false;
    const qint64 size = stream->size();
    if (size > std::numeric_limits<qint32>::max()) {
        ErrorString = tr("Filen är för stor för att skickas.");
        return false;
    }
    const QByteArray data = stream->readAll();
    // readAll has no error return of its own; comparing with the size taken before catches a read
    // that stopped early.
    if (data.size() != size) {
        ErrorString = tr("Filen kunde inte läsas.");
        return false;
    }
    TServerMethods1Client proxy(*rest_);
    return proxy.Upload(filename, data);
}

// Sends the stream in order, each chunk with its byte offset. A stream of 10 MiB goes as 4 MiB at
// 0, 4 MiB at 4194304 and 2 MiB at 8388608, the last one flagged. An empty stream still sends one
// empty chunk flagged as last. After a failure a new call begins again at offset 0.
bool ServerFiles::UploadLarge(const QString& filename, QIODevice* stream,
                              const std::function<void(qint64, qint64)>& onProgress)
{
    if (rest_ == nullptr || stream == nullptr)
        return false;
    if (!stream->seek(0))
        return false;
    const qint64 total = stream->size();
    // Offsets travel as signed 32-bit numbers: a larger stream would arrive garbled.
    if (total > qint64(std::numeric_limits<qint32>::max())) {
        ErrorString = tr("Filen är för stor för att skickas.");
        return false;
    }
    qint64 done = 0;
    if (onProgress)
        onProgress(0, total);
    TServerMethods1Client proxy(*rest_);
    for (;;) {
        const qint64 chunkSize = std::min(UploadChunkSize, total - done);
        QByteArray chunk;
        chunk.reserve(chunkSize);
        while (chunk.size() < chunkSize) {
            // A device may return fewer bytes than asked for, so pieces are joined until the chunk
            // is full.
            const QByteArray piece = stream->read(std::min<qint64>(1024 * 1024, chunkSize - chunk.size()));
            if (piece.isEmpty()) {
                ErrorString = tr("Filen kunde inte läsas.");
                return false; // a short read would send a file with a hole in it
            }
            chunk += piece;
        }
        const bool last = done + chunkSize >= total;
        if (!proxy.UploadChunk(filename, qint32(done), last, chunk))
            return false;
        done += chunkSize;
        if (onProgress)
            onProgress(done, total);
        if (done >= total)
            return true;
    }
}

// Appends to the caller's list, so names from several prefixes can be collected; on failure the
// list is unchanged.
bool ServerFiles::ListReports(const QString& prefix, QStringList* list)
{
    if (rest_ == nullptr || list == nullptr)
        return false;
    std::optional<QJsonArray> answer;
    try {
        TServerMethods1Client proxy(*rest_);
        answer = proxy.ListReports(prefix);
    } catch (const ServerException&) {
        return false;
    }
    // No list at all (null) is an answer too: there is nothing to append.
    const QJsonArray names = answer.value_or(QJsonArray());
    QStringList found;
    for (const QJsonValue& v : std::as_const(names)) {
        if (!v.isString())
            return false; // not the agreed list of file names: nothing is appended
        found << v.toString();
    }
    *list += found;
    return true;
}

QDateTime ServerFiles::DatabaseDate()
{
    // Without a connection the result is a valid but very old date, so isValid() does not reveal
    // the case.
    if (rest_ == nullptr)
        return QDateTime(QDate(1899, 12, 31), QTime(0, 0));
    TServerMethods1Client proxy(*rest_);
    return proxy.DatabaseDate();
}

bool ServerFiles::ConnectFTP()
{
    // Tested first, so no secret is revealed when there is no FTP client to use it.
    if (ftp_ == nullptr)
        return false;
    QString host = GetFolderSecret(TSecretId::sidFtpHost);
    QString user = GetFolderSecret(TSecretId::sidQuindleUser);
    QString password = GetFolderSecret(TSecretId::sidQuindlePassword);
    const bool ok = ftp_->Login(host, user, password);
    WipeText(host);
    WipeText(user);
    WipeText(password);
    return ok;
}

} // namespace resbok::server
