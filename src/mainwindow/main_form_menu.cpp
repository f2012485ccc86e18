// The main menu, built once here. A command appears when it is built: add its action with one
// line in its menu below (objectName as the rest of the program calls it). Menus that hold no
// action yet stay out of the menu bar.

#include "mainwindow/main_form.h"

#include "mainwindow/app_exception.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace resbok {

namespace {

// Builds the main window's menu bar and sets the first states of its commands. Each command
// becomes a QAction whose objectName is its key: addCommand sets the name, and action() later
// finds the command by it to enable, check or hide it. The building therefore has to come before
// the calls that look commands up, since most of them use the result without a null test. A click
// runs a member function of the form through Guarded. Menus are shown or hidden last, by what they
// hold at that moment.
QMenu* addMenu(QMenuBar* bar, const QString& title, const char* name)
{
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// The submenu's own entry counts among the parent's actions, so a parent holding just a submenu is
// not empty for hideEmptyMenus.
QMenu* addSubMenu(QMenu* parent, const QString& title, const char* name)
{
    QMenu* menu = parent->addMenu(title);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

} // namespace

// The menu owns the new action, and the menus sit below the form, so action() can reach it. The
// action is returned so that the caller can hide it at once or put it in a group.
QAction* TForm1::addCommand(QMenu* menu, const QString& text, const char* name, void (TForm1::*handler)(),
                            bool checkable)
{
    QAction* action = menu->addAction(text);
    // The name has to be unique below the form and spelled exactly as in the lookups, because a
    // lookup matches the whole string.
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    // A null handler leaves the action without a connection. The lambda drops the checked flag
    // that triggered carries, so a checkable command's handler has to find the new state by
    // itself.
    if (handler)
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    return action;
}

// Items appear in the order of the addCommand calls, so moving a section also moves its items. In
// the In menu, for example, the archive command comes first and the recorder's download last.
void TForm1::buildMenus()
{
    QMenuBar* bar = menuBar();
    // All menus exist before the first command is added, since the sections below go back and
    // forth between them.
    Menu.program = addMenu(bar, tr("Program"), "MenuProgram");
    Menu.in = addMenu(bar, tr("In"), "MenuIn");
    Menu.out = addMenu(bar, tr("Ut"), "MenuUt");
    Menu.view = addMenu(bar, tr("Visa"), "MenuVisa");
    Menu.stampFormat = addSubMenu(Menu.view, tr("Tid/Datumformat"), "MenuTidDatumformat");
    Menu.tools = addMenu(bar, tr("Verktyg"), "MenuVerktyg");
    Menu.settings = addMenu(bar, tr("Inställningar"), "MenuInstallningar");
    Menu.help = addMenu(bar, tr("Hjälp"), "MenuHjalp");

    // --- Program
    addCommand(Menu.program, tr("Avsluta"), "Avsluta", &TForm1::AvslutaClick);

    // --- Ut: the grids to a spreadsheet program, to .xls files, to print and to KML.
    addCommand(Menu.out, tr("Visa körjournal i Excel"), "ExportExcel", &TForm1::ExportExcelClick);
    addCommand(Menu.out, tr("Visa arbetsjournal i Excel"), "ExportWorkToExcel", &TForm1::ExportWorkToExcelClick);
    addCommand(Menu.out, tr("Visa betalstationer i Excel"), "ExportPayStationToExcel", &TForm1::ExportPayStationToExcelClick);
    addCommand(Menu.out, tr("Visa traktamente i Excel"), "ExportTraktToExcel", &TForm1::ExportTraktToExcelClick);
    addCommand(Menu.out, tr("Visa Bränslepåfyllningar i Excel"), "ExportFuelingToExcel", &TForm1::ExportFuelingToExcelClick);
    Menu.out->addSeparator();
    addCommand(Menu.out, tr("Spara körjournal som xls-fil"), "SaveResbokXLS", &TForm1::SaveResbokXLSClick);
    addCommand(Menu.out, tr("Spara platser som xls-fil"), "SavePlacesXLS", &TForm1::SavePlacesXLSClick);
    addCommand(Menu.out, tr("Spara Arbetsjournal som xls-fil"), "SaveWorkXLS", &TForm1::SaveWorkXLSClick);
    addCommand(Menu.out, tr("Spara Betalstationer som xls-fil"), "SavePayXLS", &TForm1::SavePayXLSClick);
    addCommand(Menu.out, tr("Spara Traktamente som xls-fil"), "SaveTraktXLS", &TForm1::SaveTraktXLSClick);
    addCommand(Menu.out, tr("Spara Bränslepåfyllning som xls-fil"), "SaveFuelXLS", &TForm1::SaveFuelXLSClick);
    Menu.out->addSeparator();
    addCommand(Menu.out, tr("Skriv ut körjournal"), "PrintResbok", &TForm1::PrintResbokClick);
    addCommand(Menu.out, tr("Skriv ut arbetsjournal"), "PrintWork", &TForm1::PrintWorkClick);
    Menu.out->addSeparator();
    addCommand(Menu.out, tr("Visa körjournaldata i GoogleEarth"), "ShowGoogleEarth", &TForm1::ShowGoogleEarthClick);
    addCommand(Menu.out, tr("Visa platseditordata i GoogleEarth"), "ShowPlacesInGoogleEarth", &TForm1::ShowPlacesInGoogleEarthClick);
    buildExportMenus();

    // --- In, Ut and Verktyg: journal data (main_form_journal_data.cpp)
    addCommand(Menu.in, tr("Läs in data från arkivfil"), "ReadArkiv", &TForm1::ReadArkivClick);
    addCommand(Menu.in, tr("Importera .ALOG-fil"), "ImportAlog", &TForm1::ImportAlogClick);
    addCommand(Menu.in, tr("Importera Places.txt"), "ImporteraPlacestxt1", &TForm1::ImporteraPlacestxt1Click);
    addCommand(Menu.in, tr("Importera platseditor data (.PlacesData)"), "ImportPlaces", &TForm1::ImportPlacesClick);
    addCommand(Menu.in, tr("Importera platseditor data (.CSV)"), "ImportPlacesCSV", &TForm1::ImportPlacesCSVClick);
    // Hidden, but still built: action() finds it by name, and it can be made visible without
    // rebuilding the menu.
    addCommand(Menu.in, tr("Öppna site"), "OpenSite", &TForm1::OpenSiteClick)->setVisible(false);
    addCommand(Menu.in, tr("Visa Flashminne"), "OpenFlash", &TForm1::OpenFlashClick)->setVisible(false);
    addCommand(Menu.out, tr("Arkivera (flytta) körjournaldata till fil"), "ArchiveResbokDataToFile", &TForm1::ArchiveResbokDataToFileClick);
    addCommand(Menu.out, tr("Spara en extra kopia av körjournaldata till fil"), "ExportResbokDataToFile", &TForm1::ExportResbokDataToFileClick);
    addCommand(Menu.out, tr("Spara en extra kopia av platseditordata till fil"), "ExportPlaces", &TForm1::ExportPlacesClick);
    addCommand(Menu.tools, tr("Radera körjournaldata från programmet"), "EraseFromProgram1", &TForm1::EraseFromProgram1Click);
    addCommand(Menu.tools, tr("Återställ från automatisk backup"), "RestoreFromBackup", &TForm1::RestoreFromBackupClick);

    // --- Visa: the stamp format of the grids' times, and how pay-station prices are shown.
    auto* formats = new QActionGroup(this);
    // The group is exclusive by default, so checking one format unchecks the others. A braced list
    // is evaluated from left to right, which makes the order written here the order in the
    // submenu.
    for (QAction* a : {addCommand(Menu.stampFormat, tr("Datum/Tid/Veckodag"), "DatumTidVeckodag1",
                                  &TForm1::DatumTidVeckodag1Click, true),
                       addCommand(Menu.stampFormat, tr("Datum/Tid"), "DatumTid1", &TForm1::DatumTid1Click, true),
                       addCommand(Menu.stampFormat, tr("Datum"), "Datum1", &TForm1::Datum1Click, true),
                       addCommand(Menu.stampFormat, tr("Datum/Tid/Veckodag (förenklad)"), "DatumTidVeckodag2",
                                  &TForm1::DatumTidVeckodag2Click, true)})
        formats->addAction(a);
    Menu.view->addSeparator();
    auto* prices = new QActionGroup(this);
    // A group of its own keeps the choice of price independent of the time format; in a shared
    // group, checking one would clear the other.
    prices->addAction(addCommand(Menu.view, tr("Visa belopp enligt skylten vid betalstationen"), "ShowSign",
                                 &TForm1::ShowSignClick, true));
    prices->addAction(addCommand(Menu.view, tr("Visa belopp enligt skattebeslut"), "ShowTS", &TForm1::ShowTSClick, true));
    // In neither group, so it toggles on its own beside the two price choices.
    addCommand(Menu.view, tr("Visa ej gratis betalstationspasseringar"), "IgnoreFreePayStations",
               &TForm1::IgnoreFreePayStationsClick, true);
    addCommand(Menu.help, tr("Felsupport"), "Felsupport1", &TForm1::Felsupport1Click);
    addCommand(Menu.help, tr("Om"), "Om1", &TForm1::Om1Click);

    // --- In
    addCommand(Menu.in, tr("Hämta mätarställningar/bränslepåfyllningar från servern"), "GetTripMeterFromServer",
               &TForm1::GetTripMeterFromServerClick);
    addCommand(Menu.in, tr("Lägg till bränslepåfyllning manuellt"), "AddFuelingMenu", &TForm1::AddFueling);
    addCommand(Menu.in, tr("Hämta körjournaldata från Servern"), "GetLogsFromServer", &TForm1::GetLogsFromServerClick)
        ->setVisible(false);

    // --- Verktyg
    addCommand(Menu.tools, tr("Gruppering av körjournaler"), "CategoryMenu", &TForm1::CategoryMenuClick);
    addCommand(Menu.tools, tr("Sammanställning av kördata"), "Statistics", &TForm1::StatisticsClick);

    // --- Inställningar
    addCommand(Menu.settings, tr("Konfiguration för aktuell körjournal"), "UnitNames1", &TForm1::UnitNames1Click);
    addCommand(Menu.settings, tr("Arbetstider"), "WorkDaysMenu", &TForm1::WorkDaysMenuClick);
    addCommand(Menu.settings, tr("Snabbval för ärende"), "QuickPurposeSetting", &TForm1::QuickPurposeSettingClick);

    // --- The attached recorder (device/main_form_device.cpp), enabled while one is connected.
    addCommand(Menu.in, tr("Hämta körjournaldata från Zentravox/Kavlon"), "Hmtafrnenhet1", &TForm1::Hmtafrnenhet1Click);
    addCommand(Menu.tools, tr("Radera körjournaldata i Zentravox/Kavlon"), "Raderakrjournaldataienhet1",
               &TForm1::Raderakrjournaldataienhet1Click);
    addCommand(Menu.tools, tr("Info om ansluten enhet"), "InfoUnit", &TForm1::InfoUnitClick);
    addCommand(Menu.tools, tr("Uppdatera Zentravox/Kavlon databas"), "UpdateDatabase", &TForm1::UpdateDatabaseClick);
    addCommand(Menu.tools, tr("Uppdatera Zentravox/Kavlon programvara (Firmware)"), "UpdateFirmware",
               &TForm1::UpdateFirmwareClick);
    addCommand(Menu.tools, tr("Ändra inställningar på Zentravox/Kavlon"), "ChangeUnitSettings",
               &TForm1::ChangeUnitSettingsClick);
    // Runs after the commands above are added, because each name is looked up and the result used
    // directly. A renamed command has to be renamed here too.
    for (const char* name : {"Hmtafrnenhet1", "Raderakrjournaldataienhet1", "InfoUnit", "UpdateDatabase", "UpdateFirmware",
                             "ChangeUnitSettings"})
        action(name)->setEnabled(false);

    // Last, so that commands from every section, buildExportMenus included, are counted.
    hideEmptyMenus();
}

// A menu without a command is left out of the menu bar; called again by whoever adds commands
// later.
void TForm1::hideEmptyMenus()
{
    // Hiding the menu's action takes its title off the bar while the menu and its pointer stay
    // valid. Separators and hidden or disabled commands count as actions too, so a menu holding
    // nothing else would still be shown.
    for (QMenu* menu : {Menu.program, Menu.in, Menu.out, Menu.view, Menu.tools, Menu.settings, Menu.help})
        menu->menuAction()->setVisible(!menu->actions().isEmpty());
}

QAction* TForm1::action(const char* name) const
{
    // Searches the form's children at every depth, so it finds menu commands as well as the trip
    // grid's q0 to q9, which belong to the form itself. The result is null when no action has the
    // name.
    return findChild<QAction*>(QString::fromLatin1(name));
}

// The menu states of the first show: the time format of StampFormat checked, and the price
// display the setting ShowSignPrice chose.
void TForm1::FirstShowMenuStates()
{
    if (QAction* erase = action("EraseFromProgram1"))
        erase->setEnabled(false);
    action("RestoreFromBackup")->setEnabled(BackupFolderExists);
    UpdateStampFormatMenu();
    // setChecked emits toggled but not triggered, so setting the state here does not run the click
    // handlers. With ShowSignPrice false, this one stays unchecked and ShowTS is checked.
    action("ShowSign")->setChecked(Journal.ShowSignPrice);
    action("ShowTS")->setChecked(!Journal.ShowSignPrice);
}

void TForm1::UpdateStampFormatMenu()
{
    // The position in this array is the numeric value of StampFormat: value 2 checks Datum1. A
    // change in the order of the enum's values has to be followed here.
    const std::array<const char*, 4> items {"DatumTidVeckodag1", "DatumTid1", "Datum1", "DatumTidVeckodag2"};
    // Every item is set, not just the chosen one, so the result does not depend on what was
    // checked before. A value outside 0 to 3 would leave all four unchecked.
    for (std::size_t i = 0; i < items.size(); ++i)
        action(items[i])->setChecked(static_cast<int>(StampFormat) == static_cast<int>(i));
}

void TForm1::AvslutaClick()
{
    // Goes through the window's normal close event, which can still be refused, so the program may
    // stay open after this command.
    close();
}

} // namespace resbok
