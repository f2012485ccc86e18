// The place dialogs driven through their buttons on the offscreen platform.
#include "dialogs/add_place_dialog.h"
#include "dialogs/csv_import_dialog.h"
#include "dialogs/modal_result.h"
#include "dialogs/place_dialogs.h"
#include "journal/records/date_time.h"
#include "support/files/special_files.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

// Its own namespace: the sanitizer build compiles test files in batches.
namespace place_dialogs_test {

using namespace resbok;

namespace {

template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

QStringList items(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

TEST(RadiusDialog, APlaceLeftOutsideTheCircleIsKeptNotErased)
{
    // The adjusted place (radius 100) with neighbours 150 m (radius 50) and 400 m (radius 100) away.
    std::vector<PlacesAdjustStruct> list(3);
    list[1].Distance = 150;
    list[2].Distance = 400;
    TForm26 dialog;
    dialog.Open(&list, {"Mitt", "Kiosken", "Affären"}, {100, 50, 100}, 0, 100);
    auto* keep = child<QListWidget>(dialog, "ListBox1");
    auto* remove = child<QListWidget>(dialog, "ListBox2");
    EXPECT_EQ(keep->count(), 0);

    child<QPushButton>(dialog, "Button1")->click();   // "Öka radie"
    child<QPushButton>(dialog, "Button1")->click();
    EXPECT_EQ(child<QLineEdit>(dialog, "Edit1")->text(), "501");
    EXPECT_EQ(items(keep), (QStringList {"Kiosken, avstånd: 150meter", "Affären, avstånd: 400meter"}));

    keep->setCurrentRow(1);
    child<QPushButton>(dialog, "Button5")->click();   // ">": Affären to be removed
    EXPECT_EQ(items(remove), QStringList {"Affären, avstånd: 400meter"});
    EXPECT_EQ(PlacesToErase(list, 0), std::vector<std::uint32_t> {2});

    child<QPushButton>(dialog, "Button2")->click();   // "Minska radie" releases Affären
    EXPECT_EQ(dialog.radius, 499.0f);
    EXPECT_TRUE(items(remove).isEmpty());
    EXPECT_TRUE(PlacesToErase(list, 0).empty());
    EXPECT_TRUE(list[2].Keep);

    // A typed radius: a whole number takes effect, anything else is ignored.
    child<QLineEdit>(dialog, "Edit1")->setText("250");
    EXPECT_EQ(dialog.radius, 250.0f);
    EXPECT_EQ(keep->count(), 1);
    child<QLineEdit>(dialog, "Edit1")->setText("25x");
    EXPECT_EQ(dialog.radius, 250.0f);
}

// What the radius edits of the adjustment and the CSV import take: a whole number of 1 to 50,000 m.
struct TypedRadius {
    const char* text;
    bool ok;
};
const TypedRadius kTypedRadii[] {
    {"100", true}, {"0", false}, {"1", true}, {"-5", false}, {"50000", true}, {"50001", false},
    {" 2500 ", true}, {"abc", false}, {"", false}, {"99999999999", false},
};

TEST(RadiusDialog, OkIsOpenOnlyWhileTheTypedRadiusIsOneTo50000Metres)
{
    std::vector<PlacesAdjustStruct> list(2);
    list[1].Distance = 150;
    TForm26 dialog;
    dialog.Open(&list, {"Mitt", "Kiosken"}, {100, 50}, 0, 300);
    auto* edit = child<QLineEdit>(dialog, "Edit1");
    auto* ok = child<QPushButton>(dialog, "Button3");
    EXPECT_TRUE(ok->isEnabled());
    for (const TypedRadius& c : kTypedRadii) {
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(ok->isEnabled(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(dialog.radius, QString::fromLatin1(c.text).trimmed().toFloat()) << c.text;
        }
    }
    // The radius handed back is the one the text stands for, a decimal one rounded.
    edit->setText(QStringLiteral("300,4"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.radius, 300.0f);
    // Opened again after a refused text: the place's radius is shown and may be taken.
    edit->setText(QStringLiteral("-5"));
    dialog.Open(&list, {"Mitt", "Kiosken"}, {100, 50}, 0, 300);
    EXPECT_EQ(edit->text(), QStringLiteral("300"));
    EXPECT_TRUE(ok->isEnabled());
}

TEST(ValidityDialog, ScopeAndDatesDecideWhetherOkIsOpenAndWhatItStores)
{
    TForm37 dialog;
    PlaceValidity v;
    v.validTo = encodeDateTime(2999, 12, 31);
    ValidityChoices choices;
    choices.journalNames = {"Firmabilen"};
    choices.journalIds = {0xA7};
    dialog.Open(v, choices);
    auto* ok = child<QPushButton>(dialog, "Button1");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(dialog, "CheckBox1")->isChecked());

    child<QRadioButton>(dialog, "RadioButton3")->setChecked(true);   // a group, none chosen
    EXPECT_FALSE(ok->isEnabled());
    child<QRadioButton>(dialog, "RadioButton2")->setChecked(true);
    child<QComboBox>(dialog, "ComboBox1")->setCurrentIndex(0);
    EXPECT_TRUE(ok->isEnabled());

    // Only the from date, after the to picker's date: the to picker moves out of the way.
    child<QCheckBox>(dialog, "CheckBox1")->setChecked(true);
    child<QDateEdit>(dialog, "DatePicker1")->setDate(QDate(2030, 1, 1));
    child<QDateEdit>(dialog, "DatePicker2")->setDate(QDate(2025, 1, 1));
    EXPECT_EQ(child<QDateEdit>(dialog, "DatePicker2")->date(), QDate(2099, 12, 31));
    EXPECT_TRUE(ok->isEnabled());
    child<QCheckBox>(dialog, "CheckBox2")->setChecked(true);
    child<QDateEdit>(dialog, "DatePicker2")->setDate(QDate(2010, 1, 1));
    EXPECT_FALSE(ok->isEnabled());
    child<QDateEdit>(dialog, "DatePicker1")->setDate(QDate(2024, 1, 1));
    child<QDateEdit>(dialog, "DatePicker2")->setDate(QDate(2024, 6, 30));
    EXPECT_TRUE(ok->isEnabled());

    const PlaceValidity r = dialog.Result(v);
    EXPECT_EQ(r.scope, 2);
    EXPECT_EQ(r.journalId, 0xA7u);
    EXPECT_EQ(r.validFrom, encodeDateTime(2024, 1, 1));
    EXPECT_EQ(r.validTo, encodeDateTime(2024, 6, 30, 23, 59, 59, 999));
}

TEST(AddPlaceDialog, InputsStepsAndSearch)
{
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_TRUE(AddressInputRule("", "57,7", "11,9").searchEnabled);
    EXPECT_FALSE(AddressInputRule("", "57,7", "11,9").addressEnabled);
    EXPECT_FALSE(AddressInputRule("", "0,5", "0,5").searchEnabled);
    EXPECT_FALSE(AddressInputRule("", "57,7", "").searchEnabled);
    EXPECT_TRUE(AddressInputRule("Storgatan 1", "", "").clearCoordinates);
    EXPECT_FALSE(AddressInputRule("", "", "").searchEnabled);

    const CoordinateSteps at60 = CoordinateStepsAt(100, 60);
    EXPECT_NEAR(at60.lat, 0.00090, 0.000005);
    EXPECT_NEAR(at60.lon, 0.00180, 0.000005);
    const CoordinateSteps pole = CoordinateStepsAt(100, 90);   // no division by zero at the pole
    EXPECT_TRUE(std::isfinite(pole.lon));
    EXPECT_NEAR(pole.lon, 100 / (111195.05230826489 * 0.01), 1e-9);

    TForm16 dialog;
    std::vector<GeocodeResult> answer;
    QString asked;
    dialog.lookUp = [&](const QString& address, double, double) {
        asked = address;
        return answer;
    };
    dialog.showCircle = [](double, double, double) { return true; };
    dialog.Open();
    auto* ok = child<QPushButton>(dialog, "Button3");
    EXPECT_FALSE(ok->isEnabled());
    child<QLineEdit>(dialog, "Edit1")->setText("Ingenstans 9");
    dialog.Search();
    EXPECT_EQ(asked, "Ingenstans 9");
    EXPECT_FALSE(child<QLabel>(dialog, "Label11")->isHidden());
    EXPECT_FALSE(ok->isEnabled());

    answer = {{57.70887f, 11.97456f, "Storgatan 1, 411 38 Göteborg"}};
    child<QLineEdit>(dialog, "Edit1")->setText("Storgatan 1, Göteborg");
    dialog.Search();
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(child<QLabel>(dialog, "Label11")->isHidden());
    EXPECT_NEAR(dialog.Latitude(), 57.70887, 1e-5);
    EXPECT_EQ(dialog.Radius(), 100);
}

TEST(CsvImportDialog, LoadsTheFileInItsEncodingAndGrowsAColumnChoicePerField)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lista.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray wide = "Namn";
    for (int i = 1; i < 35; ++i)
        wide += "\t" + QByteArray::number(i);
    // Code page 850: 0x94 is "ö", 0x86 is "å".
    f.write(wide + "\r\n\tG\x94teborg\t\r\n;kommentar\r\nK\x86ken\t1\r\n");
    f.close();

    TForm27 dialog;
    child<QComboBox>(dialog, "ComboBox5")->setCurrentIndex(2);   // tab
    child<QComboBox>(dialog, "ComboBox2")->setCurrentIndex(6);   // OEM
    dialog.Filename = path;
    dialog.LoadFile();
    EXPECT_TRUE(dialog.OEM);
    ASSERT_EQ(dialog.FieldType.size(), 35u);
    const std::vector<QStringList> rows = dialog.rows();
    ASSERT_EQ(rows.size(), 2u);   // the title line is fixed, the comment skipped
    EXPECT_EQ(rows[0].mid(0, 3), (QStringList {"", "Göteborg", ""}));
    EXPECT_EQ(rows[1].mid(0, 2), (QStringList {"Kåken", "1"}));

    auto* last = child<QComboBox>(dialog, "FieldChoice34");
    last->setCurrentIndex(CsvLat);
    EXPECT_EQ(dialog.FieldType[34], CsvLat);

    child<QLineEdit>(dialog, "Edit1")->setText("10,5");
    EXPECT_FALSE(dialog.defaults());
    child<QLineEdit>(dialog, "Edit1")->setText("250");
    ASSERT_TRUE(dialog.defaults());
    EXPECT_EQ(dialog.defaults()->radius, 250);
}

// What is no place list is refused with its reason before the grid is filled: a FIFO or a
// device is never read (it would never end), a file larger than any list is not read at all.
TEST(CsvImportDialog, RefusesWhatIsNoPlaceListBeforeReadingIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("lista.csv");
    QByteArray wide = "a";
    for (int i = 1; i <= kCsvMaxColumns; ++i)
        wide += ",a";
    using test::SpecialFile;
    const struct {
        const char* what;
        SpecialFile kind;
        qint64 size;
        QByteArray start;
        const char* reason;
    } cases[] = {
        {"FIFO", SpecialFile::Fifo, 0, {}, "ingen vanlig fil"},
        {"link to /dev/zero", SpecialFile::LinkToDevZero, 0, {}, "ingen vanlig fil"},
        {"larger than any place list", SpecialFile::Large, kCsvFileMaxBytes + 1, "Namn,Lat\n", "för stor"},
        {"too many columns", SpecialFile::Large, 0, "Namn\n" + wide + "\n", "kolumner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        ASSERT_TRUE(test::MakeSpecialFile(c.kind, path, std::max<qint64>(c.size, c.start.size()), c.start));
        TForm27 dialog;
        dialog.Filename = path;
        dialog.LoadFile();
        EXPECT_TRUE(dialog.loadError().contains(QString::fromUtf8(c.reason))) << dialog.loadError().toStdString();
        EXPECT_TRUE(dialog.rows().empty());
        EXPECT_EQ(dialog.FieldType.size(), 5u);  // the empty table's columns
    }
}

TEST(CsvImportDialog, OkIsOpenOnlyWhileTheDefaultRadiusIsOneTo50000Metres)
{
    TForm27 dialog;
    auto* edit = child<QLineEdit>(dialog, "Edit1");
    auto* ok = child<QPushButton>(dialog, "Button2");
    EXPECT_TRUE(ok->isEnabled());   // the default "100"
    for (const TypedRadius& c : kTypedRadii) {
        edit->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(ok->isEnabled(), c.ok) << c.text;
        EXPECT_EQ(dialog.defaults().has_value(), c.ok) << c.text;
    }
}

}  // namespace place_dialogs_test
