// The place imports of the menu "In": journal texts (.ALOG) with their places section,
// "Places.txt", places exports (.PlacesData) and CSV place lists; and the places export of the
// menu "Ut". The parsers are in
// journal/places/place_import.h; here the file is chosen, the status window shows the counts, and the
// place grid and the journal are brought up to date.

#include "mainwindow/main_form.h"

#include "dialogs/csv_import_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "journal/chain/calculation_chain.h"
#include "journal/records/date_time.h"
#include "journal/records/geo.h"
#include "journal/records/text_field.h"
#include "journal/journals/journal_merge.h"
#include "journal/places/place_import.h"
#include "journal/places/places_file.h"
#include "mainwindow/busy_claim.h"
#include "mainwindow/status_window.h"
#include "platform/file_chooser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace resbok {

namespace {

std::optional<QStringList> readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadTextLines(file.readAll());
}

QString refusedText(const PlaceImportCounts& counts)
{
    QStringList numbers;
    for (int n : counts.refusedLines.mid(0, 20))
        numbers << QString::number(n);
    if (counts.refusedLines.size() > 20)
        numbers << QStringLiteral("...");
    return QStringLiteral("Felaktiga platsrader som inte lästes in: %1 (rad %2)")
        .arg(counts.refused)
        .arg(numbers.join(QStringLiteral(", ")));
}

} // namespace

// The chosen text file's lines, with the status window open and telling its name and length;
// none when the user cancelled or the file could not be read (said, and the window closed).
std::optional<QStringList> TForm1::openImportText(const QString& caption, const QString& dir, const QString& filter)
{
    const QString path = platform::Files().OpenFile(this, caption, dir, filter);
    if (path.isEmpty())
        return std::nullopt;
    EnableStatusWindow(true);
    DisplayStatus(tr("Läser in ") + QFileInfo(path).fileName());
    std::optional<QStringList> lines = readLines(path);
    if (!lines) {
        CloseStatus(true);
        ShowErrorDialog(tr("Kunde inte läsa filen ") + path);
        return std::nullopt;
    }
    DisplayStatus(tr("Antal rader: ") + QString::number(lines->size()));
    return lines;
}

// False when the register could not take the places: said, the status window closed, nothing added.
bool TForm1::importPlaceLines(const std::vector<std::pair<int, QString>>& lines)
{
    StatusWindow->SetPercent(0);
    const PlaceImportCounts counts = ImportPlaceLines(*PlacesReg, lines, fromQDateTime(Now()), [&](int done, int of) {
        if (done % 500 == 0 && of > 0)
            StatusWindow->SetPercent(100.0 * done / of);
    });
    if (counts.full) {
        CloseStatus(true);
        ShowErrorDialog(RegisterFullText(PlacesReg->Places().size()));
        return false;
    }
    DisplayStatus(tr("Antal platsdata: ") + QString::number(counts.added));
    if (counts.refused > 0)
        DisplayStatus(refusedText(counts));
    if (counts.stopped)
        DisplayStatus(tr("Platsregistret kunde inte ta emot fler platser, importen avbröts"));
    if (counts.added > 0)
        UpdatePlacesStringGrid();
    return true;
}

void TForm1::ImporteraPlacestxt1Click()
{
    const BusyClaim claim(*this);
    if (!claim || !PlacesReg)
        return;
    const std::optional<QStringList> lines = openImportText(tr("Places fil"), HomePath + QStringLiteral("places.txt"),
                                                            tr("Places (places.txt);;Alla filer (*)"));
    if (!lines)
        return;
    if (importPlaceLines(PlacesTxtLines(*lines)))
        CloseStatus(true);
}

void TForm1::ImportAlogClick()
{
    const BusyClaim claim(*this);
    if (!claim || !PlacesReg || Journal.ActiveUnit == 0)
        return;
    const std::optional<QStringList> lines = openImportText(tr("ALog-fil"), HomePath, tr("ALog-fil (*.alog *.ALOG)"));
    if (!lines)
        return;
    const AlogText text = ParseAlog(*lines);
    // Its trips would bring more places: nothing of the file is taken when its own do not fit.
    if (!importPlaceLines(text.placeLines))
        return;
    if (text.errorLine > 0) {
        // The places read so far stay queued; nothing of the trips is merged.
        CloseStatus(true);
        ShowErrorDialog(text.error + tr(". Inga resor har lagts in."));
        return;
    }
    DisplayStatus(tr("Antal körjournaldata: ") + QString::number(text.trips.size()));
    MergeData(Journal, text.trips, *this);
    ClearGrids();
    JournalRead(Journal);
    const ChainContext context = chainContext();
    if (AddNewPlacesToPlaceEditor(Journal, context) > 0)
        UpdatePlaceEditorWithNames(Journal, context);
    AddNamesAndRulesToResbok(Journal, context);
    ScalefactorHandler(Journal, context);
    RulesHandler(Journal, context);
    Traktamente(Journal, context);
    PayCalc(Journal, context);
    DisplayStatus(tr("Uppdaterar tabell..."));
    UpdatePlacesStringGrid();
    UpdateResbokStringGrid(true);
    CloseStatus(true);
}

void TForm1::ImportPlacesClick()
{
    const BusyClaim claim(*this);
    if (!claim || !PlacesReg)
        return;
    const QString path = platform::Files().OpenFile(this, tr("Platseditor data"), HomePath,
                                                    tr("Platseditor data (*.PlacesData)"));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    PlacesArray scratch;
    const PlacesReadResult read = ReadPlacesFile(path, scratch, {});
    if (!read.ok()) {
        ShowErrorDialog(tr("Kunde inte läsa filen ") + path + QStringLiteral(": ") + read.error);
        return;
    }
    const PlacesDataCounts counts = ImportPlacesRecords(*PlacesReg, scratch.records());
    if (counts.full) {
        ShowErrorDialog(RegisterFullText(PlacesReg->Places().size()));
        return;
    }
    if (counts.refused > 0)
        ShowErrorDialog(RefusedPlacesText(counts));
    if (counts.added > 0)
        UpdatePlacesStringGrid();
}

void TForm1::ExportPlacesClick()
{
    if (!PlacesReg)
        return;
    const QString chosen = platform::Files().SaveFileCommandAsks(this, tr("Spara en extra kopia av platseditordata till fil"), HomePath,
                                                      tr("Platseditor data (*.PlacesData)"));
    if (chosen.isEmpty())
        return;
    const QString path = QFileInfo(chosen).suffix().isEmpty() ? chosen + QStringLiteral(".PlacesData") : chosen;
    PlacesExportOutcome outcome;
    {
        PlacesHold hold(*PlacesReg, false);
        if (!hold)
            return;
        outcome = ExportPlaces(path, PlacesReg->Places());
    }
    if (outcome.result == PlacesExportResult::Exists || outcome.result == PlacesExportResult::Failed)
        DisplayStatusError(outcome.message, true);
}

void TForm1::ImportPlacesCSVClick()
{
    const BusyClaim claim(*this);
    if (!claim || !PlacesReg)
        return;
    if (!Form27)
        Form27 = new TForm27(this);
    if (ExecModal(*Form27) != mr::OK)
        return;
    if (!Form27->loadError().isEmpty()) {
        ShowErrorDialog(Form27->loadError());
        return;
    }
    const std::optional<CsvDefaults> defaults = Form27->defaults();
    if (!defaults) {
        ShowErrorDialog(tr("Defaultradien måste vara ett heltal mellan 1 och 50000 meter"));
        return;
    }
    const double now = fromQDateTime(Now());
    int added = 0;
    std::vector<CsvLeftOut> leftOut;
    {
        PlacesHold hold(*PlacesReg, false);
        if (!hold)
            return;
        // Every row becomes a place: refused whole, before any address is looked up, when the
        // register cannot take them all.
        if (!PlacesReg->Places().roomFor(Form27->rows().size())) {
            ShowErrorDialog(RegisterFullText(PlacesReg->Places().size()));
            return;
        }
        int rowNumber = 0;
        for (const QStringList& row : Form27->rows()) {
            ++rowNumber;
            CsvPlace csv = BuildCsvPlace(row, Form27->FieldType, *defaults, now);
            // A place without a usable position is left out, never put at 0,0 for every computer.
            const auto leaveOut = [&](CsvLeftOut::Reason reason) {
                leftOut.push_back({rowNumber, WcharToStr(csv.place.place_name), reason});
            };
            if (!csv.positionKnown) {
                geocodePacer().BeforeRequest();
                const AddressLookup found = LookUpAddress(csv.lookUpText(), csv.lat, csv.lon);
                geocodePacer().AfterRequest();
                if (found.results.empty()) {
                    leaveOut(found.answered ? CsvLeftOut::NotFound : CsvLeftOut::NoAnswer);
                    continue;
                }
                csv.place.lat = found.results.front().lat;
                csv.place.lon = found.results.front().lon;
            }
            if (!GoodLatLon(csv.place.lat, csv.place.lon)) {
                leaveOut(CsvLeftOut::BadPosition);
                continue;
            }
            if (!PlacesReg->AppendPlace(csv.place, true))
                break;
            ++added;
        }
    }
    if (added > 0)
        UpdatePlacesStringGrid();
    if (!leftOut.empty())
        ShowErrorDialog(CsvLeftOutText(leftOut));
}

} // namespace resbok
