// The update window offered by the version check, and the about window of the help menu.

#include "mainwindow/main_form.h"

#include "deploy/deployment.h"
#include "dialogs/modal_runner.h"
#include "dialogs/program_windows.h"
#include "journal/figures/odometer.h"

#include <QWidget>


namespace resbok {

int TForm1::ShowUpdateWindow(const VersionVerdict& verdict, const QString& /*updatePath*/)
{
    // The installer named by the index is for another platform: "Installera" opens the download
    // page instead.
    UpdateOffer offer;
    offer.continueAllowed = verdict.continueAllowed;
    offer.installAllowed = verdict.installAllowed;
    offer.label = verdict.label;
    offer.downloadPage = QUrl(QString::fromUtf8(deploy::deployment().downloadPage));
    offer.endsAfterInstall = verdict.belowMinimum;
    TForm3 window(offer, LateErrorDialog(), this);
    return ExecModal(window);
}

void TForm1::Om1Click()
{
    const deploy::Deployment& d = deploy::deployment();
    AboutInfo info;
    info.versionLine = AboutVersionLine(windowTitle());
    info.notice = QString::fromUtf8(d.makerNotice);
    info.contact = QString::fromUtf8(d.makerContact);
    info.company = QString::fromUtf8(d.makerCompany);
    info.street = QString::fromUtf8(d.makerStreet);
    info.postTown = QString::fromUtf8(d.makerPostTown);
    info.email = QString::fromUtf8(d.makerEmail);
    info.dataFolder = HomePath;
    info.places = PlacesReg ? static_cast<int>(PlacesReg->Places().size()) : 0;
    info.lockedReadings = Journal.Scaling.locks;
    if (Journal.Scaling.largestStretch)
        info.largestStretch = stretchText(*Journal.Scaling.largestStretch);
    if (Journal.Scaling.smallestStretch)
        info.smallestStretch = stretchText(*Journal.Scaling.smallestStretch);
    // The stretch is measured between locked readings: with fewer than two, or when the scaling
    // failed, there is none, and the window says why instead of showing an empty field.
    const QString noStretch = Journal.Scaling.locks < 2 ? tr("– (kräver minst två låsta mätarställningar)")
                                                        : tr("– (mätarställningarna kunde inte räknas om)");
    if (info.largestStretch.isEmpty())
        info.largestStretch = noStretch;
    if (info.smallestStretch.isEmpty())
        info.smallestStretch = noStretch;
    // As the fuel pass counted them: a record whose fuel code names no fuel is no fill-up.
    info.fuelings = Journal.NumFuelings;
    TForm5 about(info, this);
    about.OpenFailed = LateErrorDialog();
    struct Enable {
        TForm1* form;
        bool was;
        ~Enable()
        {
            form->MainLayout->setEnabled(was);
            form->activateWindow();
            form->raise();
        }
    } enable {this, MainLayout->isEnabled()};
    MainLayout->setEnabled(false);
    ExecModal(about);
}

} // namespace resbok
