/*
 * Asks the server for the package and folds the outcome into a PayDefDownload: the body on status
 * 200, otherwise no body and a message.
 */
#include "mainwindow/pay_def_downloader.h"

#include "server/server_exceptions.h"
#include "server/server_files.h"

namespace resbok {

PayDefDownload ServerPayDefDownloader::FetchPayDefPackage()
{
    try {
        server::HttpResponse response = files_.GetFile(QString::fromLatin1(kPayDefPackage), kPayPackageMaxBytes);
        if (response.status != 200)
            return {std::nullopt, QStringLiteral("%1 answered HTTP status %2")
                                      .arg(QString::fromLatin1(kPayDefPackage))
                                      .arg(response.status)};
        return {std::move(response.body), {}};
    } catch (const server::ServerException& e) {
        // Only ServerException becomes a failed download here; other exception types pass on to
        // the caller.
        return {std::nullopt, e.message()};
    }
}

} // namespace resbok
