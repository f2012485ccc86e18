// "Hjälp" > "Felsupport": the support window, made on first use and kept.

#include "mainwindow/main_form.h"
#include "mainwindow/support/support_tools.h"

#include "server/cert_guard.h"

namespace resbok {

SupportTools& TForm1::Support()
{
    if (!support_) {
        server::HttpOptions http = options_.http;
        if (!http.validator)
            http.validator = server::GuardValidator(guard(), [](const QString&) {});
        support_ = std::make_shared<SupportTools>(*this, MapTileUrl(), http);
    }
    return *support_;
}

void TForm1::Felsupport1Click()
{
    Support().Open();
}

} // namespace resbok
