// "Hjälp" > "Felsupport": the support window, made on first use and kept.

#include "mainwindow/main_form.h"
#include "mainwindow/support/support_tools.h"

#include "deploy/deployment.h"
#include "server/cert_guard.h"

namespace resbok {

SupportTools& TForm1::Support()
{
    if (!support_) {
        const QString tiles = options_.mapTileUrl.isEmpty() ? QString::fromLatin1(deploy::deployment().mapTileUrl)
                                                            : options_.mapTileUrl;
        server::HttpOptions http = options_.http;
        if (!http.validator)
            http.validator = server::GuardValidator(guard(), [](const QString&) {});
        support_ = std::make_shared<SupportTools>(*this, tiles, http);
    }
    return *support_;
}

void TForm1::Felsupport1Click()
{
    Support().Open();
}

} // namespace resbok
