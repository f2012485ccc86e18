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
#include "journal/places/csv_place_import.h"
#include "journal/places/place_import.h"
#include "journal/places/places_file.h"
#include "mainwindow/busy_claim.h"
#include "mainwindow/main_thread.h"
#include "mainwindow/status_window.h"
#include "platform/file_chooser.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <future>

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
    BusyClaim claim(*this);
    if (!claim || !PlacesReg || csvImport_.valid())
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
    CsvImportJob job {Form27->rows(), Form27->FieldType, *defaults, fromQDateTime(Now())};

    // The rows without a position are looked up at the address service's pace, one a second:
    // on a worker, so the window goes on answering. The window holds the busy flag, its content
    // and menu are off, and the status window shows which address is being looked up and lets
    // the user stop; everything else waits for the import's end.
    placeNamer();   // made on this thread
    csvImportStop_ = false;
    SetMainMenuEnabled(false);
    EnableStatusWindow(true);
    DisplayStatus(tr("Importerar %1 platsrader från CSV-filen").arg(job.rows.size()));
    StatusWindow->SetCancellable([this] {
        csvImportStop_ = true;
        DisplayStatus(tr("Importen avbryts: adresser som inte har slagits upp ännu lämnas utanför..."));
    });
    csvImport_ = std::async(std::launch::async, [this, job = std::move(job)] {
        CsvImportHooks hooks;
        hooks.lookUp = [this](const QString& address, double lat, double lon) {
            const AddressLookup found = LookUpAddress(address, lat, lon);
            return CsvAddressAnswer {found.results, found.answered};
        };
        hooks.lookingUp = [this](const CsvLookUpStep& step) {
            UI([&] {
                StatusWindow->AppendLine(tr("Rad %1 av %2: slår upp %3").arg(step.row).arg(step.rows).arg(step.address));
                StatusWindow->SetPercent(100.0 * (step.lookUp - 1) / std::max(1, step.lookUps));
            });
        };
        hooks.stopped = [this] { return csvImportStop_.load(); };
        CsvImportOutcome outcome;
        std::exception_ptr error;
        try {
            outcome = ImportCsvPlaces(*PlacesReg, job, geocodePacer(), hooks);
        } catch (...) {
            error = std::current_exception();
        }
        UIQueue([self = QPointer<TForm1>(this), outcome = std::move(outcome), error] {
            if (!self)
                return;
            TForm1& form = *self;
            if (form.csvImport_.valid())
                form.csvImport_.wait();   // it has queued this call: its last step
            form.csvImport_ = {};
            // The busy flag goes last, after the messages: nothing may start under them.
            const struct Release {
                TForm1& form;
                ~Release()
                {
                    form.CloseStatus(true);
                    form.SetMainMenuEnabled(true);
                    form.ChangeInProgress = false;
                }
            } release {form};
            form.StatusWindow->SetRunning();
            form.StatusWindow->hide();
            if (error)
                std::rethrow_exception(error);
            if (outcome.added > 0)
                form.UpdatePlacesStringGrid();
            if (outcome.full)
                form.ShowErrorDialog(RegisterFullText(form.PlacesReg->Places().size()));
            else if (outcome.holdGivenUp)
                form.ShowErrorDialog(tr("Platserna i CSV-filen lades inte in, eftersom väntan på platsregistret avbröts."));
            else if (outcome.stopped)
                form.ShowErrorDialog(CsvStoppedText(outcome));
            else if (!outcome.leftOut.empty())
                form.ShowErrorDialog(CsvLeftOutText(outcome.leftOut));
        });
    });
    claim.handOver();
}

} // namespace resbok
