// Naming places from the window: the maker's server and the geocoding service are reached on a
// worker, so the window keeps drawing; while a caller on the window's thread waits, the window
// takes no input, so no other command can start in the middle of a naming run.

#include "mainwindow/main_form.h"

#include "deploy/deployment.h"
#include "journal/records/geo.h"
#include "mainwindow/main_thread.h"
#include "server/geocoder.h"

#include <QCoreApplication>
#include <QMenuBar>

#include <future>
#include <thread>

namespace resbok {

namespace {

// The server namer, with every network call kept off the window's thread.
class WindowPlaceNamer final : public PlaceNamer {
public:
    WindowPlaceNamer(TForm1* form, std::unique_ptr<PlaceNamer> inner) : form_(form), inner_(std::move(inner)) {}
    std::optional<QString> ReverseGeo(const QString& line) override
    {
        return offThread<QString>([&] { return inner_->ReverseGeo(line); });
    }
    std::optional<QByteArray> Geocode(float lat, float lon) override
    {
        return offThread<QByteArray>([&] { return inner_->Geocode(lat, lon); });
    }
    std::optional<QByteArray> GeocodeAddress(const QString& address) override
    {
        return offThread<QByteArray>([&] { return inner_->GeocodeAddress(address); });
    }

private:
    template <typename T, typename F>
    std::optional<T> offThread(F&& f)
    {
        std::optional<T> result;
        form_->runOffWindowThread([&] { result = f(); });
        return result;
    }
    TForm1* form_;
    std::unique_ptr<PlaceNamer> inner_;
};

} // namespace

void TForm1::runOffWindowThread(const std::function<void()>& work)
{
    if (!IsMainThread()) {
        work();
        return;
    }
    const bool contentEnabled = MainLayout->isEnabled();
    const bool menuEnabled = menuBar()->isEnabled();
    MainLayout->setEnabled(false);
    menuBar()->setEnabled(false);
    std::future<void> done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    MainLayout->setEnabled(contentEnabled);
    menuBar()->setEnabled(menuEnabled);
    done.get();
}

PlaceNamer* TForm1::placeNamer()
{
    // Made on the window's thread once the map key is known (at the first show).
    if (!placeNamer_ && IsMainThread()) {
        const QString base = options_.geocoderUrl.isEmpty() ? QString::fromLatin1(deploy::deployment().geocoderBase)
                                                            : options_.geocoderUrl;
        geocoder_ = std::make_unique<server::Geocoder>(NetHTTPClient1.get(), base, ApiKey);
        placeNamer_ = std::make_unique<WindowPlaceNamer>(
            this, std::make_unique<server::ServerPlaceNamer>(DSRestConnection1.get(), geocoder_.get()));
    }
    return placeNamer_.get();
}

GeocodePacer& TForm1::geocodePacer()
{
    if (!geocodePacer_) {   // made with the window, before any worker asks
        geocodePacer_ = std::make_unique<GeocodePacer>(GeocodePacer::Clock {}, [this](std::chrono::milliseconds ms) {
            runOffWindowThread([ms] { std::this_thread::sleep_for(ms); });
        });
    }
    return *geocodePacer_;
}

bool TForm1::GoogleGeoCode(int index, QString* failure)
{
    if (!PlacesReg || index < 0)
        return false;
    PlaceNamer* namer = placeNamer();
    if (!namer)
        return false;
    bool named = false;
    runOffWindowThread([&] {
        named = resbok::GoogleGeoCode(*PlacesReg, static_cast<std::uint32_t>(index), *namer, geocodePacer(), this, failure);
    });
    return named;
}

bool TForm1::NamePlaceRowByAddress(int index)
{
    QString failure;
    if (GoogleGeoCode(index, &failure))
        return true;
    // The status bar's note lasts a second; a look-up the user asked for is answered. A wait for
    // the register that the user gave up needs no answer.
    if (!failure.isEmpty())
        ShowWarningDialog(tr("Adressen kunde inte hämtas: ") + failure);
    return false;
}

std::vector<GeocodeResult> TForm1::GoogleAddress(const QString& address, double lat, double lon)
{
    return LookUpAddress(address, lat, lon).results;
}

TForm1::AddressLookup TForm1::LookUpAddress(const QString& address, double lat, double lon)
{
    std::optional<QByteArray> reply;
    if (!placeNamer())
        return {};
    if (!address.trimmed().isEmpty())
        reply = placeNamer()->GeocodeAddress(address.trimmed());
    else if (GoodLatLon(static_cast<float>(lat), static_cast<float>(lon)))
        reply = placeNamer()->Geocode(static_cast<float>(lat), static_cast<float>(lon));
    if (!reply)
        return {};
    return {ParseGeocodeResults(*reply), true};
}

} // namespace resbok
