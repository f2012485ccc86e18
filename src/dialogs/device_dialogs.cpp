#include "dialogs/device_dialogs.h"

#include "dialogs/modal_result.h"
#include "dialogs/modal_runner.h"
#include "dialogs/password_dialogs.h"
#include "platform/desktop_opener.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace resbok {

namespace {

QPushButton* button(const char* name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

template <class W>
W* named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

QLabel* wrapped(const char* name, const QString& text)
{
    auto* l = named(new QLabel(text), name);
    l->setWordWrap(true);
    return l;
}

QSpinBox* spin(const char* name, int min, int max)
{
    auto* s = named(new QSpinBox, name);
    s->setRange(min, max);
    return s;
}

} // namespace

// --- TForm22 ----------------------------------------------------------------------------------

TForm22::TForm22(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm22"));
    setWindowTitle(tr("Välj"));
    Label1 = named(new QLabel(this), "Label1");
    Label1->setWordWrap(true);
    ListBox1 = named(new QListWidget(this), "ListBox1");
    Button1 = button("Button1", tr("OK"), this);
    Button1->setDefault(true);
    Button2 = button("Button2", tr("Avbryt"), this);
    Button3 = button("Button3", tr("Information om olika versioner"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ListBox1);
    layout->addLayout(buttons);
    setFixedSize(520, 320);
    connect(ListBox1, &QListWidget::currentRowChanged, this, &TForm22::ListBox1Change);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm22::ListBox1Change);
    connect(Button1, &QPushButton::clicked, this, [this] { done(mr::OK); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (!InformationUrl.isEmpty())
            platform::Desktop().Open(QUrl(InformationUrl));
    });
}

void TForm22::Prepare(const QString& question, const QStringList& choices, bool showInformation)
{
    Label1->setText(question);
    ListBox1->clear();
    ListBox1->addItems(choices);
    ListBox1->setCurrentRow(-1);
    ListBox1->clearSelection();
    Button3->setVisible(showInformation);
    ListBox1Change();
    ListBox1->setFocus();
}

int TForm22::Selected() const
{
    const QList<QListWidgetItem*> items = ListBox1->selectedItems();
    return items.isEmpty() ? -1 : ListBox1->row(items.first());
}

void TForm22::ListBox1Change()
{
    Button1->setEnabled(Selected() >= 0);
}

// --- TForm25 ----------------------------------------------------------------------------------

TForm25::TForm25(QWidget* parent) : ResbokDialog(parent)
{
    setObjectName(QStringLiteral("TForm25"));
    setWindowTitle(tr("Inställningar Kavlon"));
    setMaximumSize(1020, 840);

    Label1 = wrapped("Label1", tr("Tillägg i procent på körsträckan där Kavlon har varit utan satellitlåsning en kortare stund, tex tunnlar eller parkeringshus (default 10%)"));
    SpinEdit1 = spin("SpinEdit1", 0, 99);
    Label2 = wrapped("Label2", tr("Tillägg i procent på avståendet då föregående slutpunkt används men Kavlon inte hunnit få satellitlåsning sedan uppstart (default 30%)"));
    SpinEdit2 = spin("SpinEdit2", 0, 99);
    Label3 = wrapped("Label3", tr("Tid i minuter som fordonet måste stå still innan en loggpunkt skapas i körjournalen (default 10 minuter)"));
    SpinEdit3 = spin("SpinEdit3", 1, 60);
    CheckBox1 = named(new QCheckBox(tr("Stäng av ljudsignalen då Kavlon skapar en startpunkt i körjournalen (Texten \"LOG\" visas dock alltid på displayen)")), "CheckBox1");
    GroupBox2 = named(new QGroupBox(tr("Loggningsfunktion")), "GroupBox2");
    RadioButton1 = named(new QRadioButton(tr("Logga resan automatiskt utan att fråga, restyp väljs i efterhand eller via Appen (default)")), "RadioButton1");
    RadioButton2 = named(new QRadioButton(tr("Föreslå tjänstresa, kräv bekräftelse från föraren (t)")), "RadioButton2");
    RadioButton3 = named(new QRadioButton(tr("Föreslå privatresa, kräv bekräftelse från föraren (p)")), "RadioButton3");
    RadioButton4 = named(new QRadioButton(tr("Föreslå att restyp väljs i efterhand via körjournalprogrammet, kräv bekräftelse från föraren (a)")), "RadioButton4");
    auto* radios = new QVBoxLayout(GroupBox2);
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        radios->addWidget(r);
    CheckBox2 = named(new QCheckBox(tr("Aktivera påminnelsesignal som ljuder med jämna mellanrum tills föraren valt restyp i fordonet")), "CheckBox2");
    CheckBox3 = named(new QCheckBox(tr("Om föreslagen restyp ej bekräftas inom 90 sekunder så låt körjournalprogrammet välja restyp")), "CheckBox3");
    GroupBox1 = named(new QGroupBox(tr("Skydd för falskloggningar")), "GroupBox1");
    Label4 = wrapped("Label4", tr("Justera dessa värden om du har problem med att du får falska loggningar när fordonet står parkerat med ström inkopplat till enheten"));
    Label5 = wrapped("Label5", tr("Minsta avstånd i meter från startpunkten som en ny resa måste vara för att registreras som körning i körjournalen"));
    SpinEdit4 = spin("SpinEdit4", 0, 3000);
    Label6 = wrapped("Label6", tr("Minsta tillåtna spänning från bilen innan loggning tillåts, sätt värdet på strax över vilospänningen på batteriet, när generatorn ej laddar"));
    SpinBox1 = named(new QDoubleSpinBox, "SpinBox1");
    SpinBox1->setRange(4.0, 30.0);
    SpinBox1->setSingleStep(0.1);
    SpinBox1->setDecimals(1);
    Label7 = wrapped("Label7", tr("Minsta antalet sekunder som fordonet måste vara i rörelse innan loggning startar"));
    SpinEdit5 = spin("SpinEdit5", 0, 255); // the recorder keeps the seconds in one byte
    auto* guard = new QVBoxLayout(GroupBox1);
    guard->addWidget(Label4);
    for (auto [label, edit] : {std::pair<QLabel*, QWidget*>{Label5, SpinEdit4}, {Label6, SpinBox1}, {Label7, SpinEdit5}}) {
        guard->addWidget(label);
        guard->addWidget(edit);
    }
    CheckBox4 = named(new QCheckBox(tr("Tillåt att strömförsörjningen bryts till GPS modulen efter 15 minuter för att spara ström i viloläge då fordonet är parkerat")), "CheckBox4");
    CheckBox5 = named(new QCheckBox(tr("Visa en indikeringspunkt efter tredje siffran på displayen som visar om loggningen i körjournalen är aktiv")), "CheckBox5");
    CheckBox6 = named(new QCheckBox(tr("Skydda körjournalen med pinkod (pinkod krävs för utläsning/radering av körjournalen i apparaten)")), "CheckBox6");
    Button4 = button("Button4", tr("Ändra pinkod"), this);
    Button3 = button("Button3", tr("Standardinställningar"), this);
    Button2 = button("Button2", tr("Spara alla inställningar"), this);
    Button2->setDefault(true);
    Button1 = button("Button1", tr("Avbryt"), this);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, SpinEdit1, Label2, SpinEdit2, Label3, SpinEdit3, CheckBox1,
                                                       GroupBox2, CheckBox2, CheckBox3, GroupBox1, CheckBox4, CheckBox5,
                                                       CheckBox6, Button4})
        column->addWidget(w);
    column->addStretch();
    auto* scroll = named(new QScrollArea(this), "ScrollBox1");
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button3);
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll);
    layout->addLayout(buttons);
    resize(760, 700);

    using S = KavlonSetting;
    const std::pair<QSpinBox*, S> spins[] = {{SpinEdit1, S::AddTunnel}, {SpinEdit2, S::AddStart}, {SpinEdit3, S::LogStopTime},
                                             {SpinEdit4, S::MinLogMoving}, {SpinEdit5, S::SecondsTrigger}};
    for (auto [box, s] : spins)
        connect(box, &QSpinBox::valueChanged, this, [this, s = s] { mark(s); });
    connect(SpinBox1, &QDoubleSpinBox::valueChanged, this, [this] { mark(S::TriggerVolt); });
    const std::pair<QCheckBox*, S> checks[] = {{CheckBox1, S::NoStartBeep}, {CheckBox2, S::Reminder}, {CheckBox3, S::ProgramChooses},
                                               {CheckBox4, S::GpsPowerSave}, {CheckBox5, S::LoggingDot}, {CheckBox6, S::PinProtection}};
    for (auto [box, s] : checks)
        connect(box, &QCheckBox::toggled, this, [this, s = s] { mark(s); });
    for (QRadioButton* r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(r, &QRadioButton::toggled, this, [this] { mark(S::AutoLog); });
    connect(CheckBox6, &QCheckBox::toggled, this, &TForm25::CheckBox6Change);
    connect(Button4, &QPushButton::clicked, this, &TForm25::Button4Click);
    connect(Button3, &QPushButton::clicked, this, &TForm25::Button3Click);
    connect(Button2, &QPushButton::clicked, this, [this] { done(mr::Yes); });
    connect(Button1, &QPushButton::clicked, this, [this] { done(mr::Cancel); });
}

void TForm25::mark(KavlonSetting s)
{
    // Changes made while filling are not the user's.
    if (CheckPin)
        edited_.set(std::size_t(s));
}

void TForm25::Fill(const device::EEPROM_data& block, int version)
{
    CheckPin = false;
    read_ = block;
    edited_.reset();
    SpinEdit1->setValue(block.AddTunnel);
    SpinEdit2->setValue(block.AddStart);
    SpinEdit3->setValue(block.LogStopTime);
    CheckBox1->setChecked(block.flags5.getBit(2));
    QRadioButton* radios[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    for (QRadioButton* r : radios)
        r->setAutoExclusive(false), r->setChecked(false), r->setAutoExclusive(true);
    if (block.AutoLogSetting < 4)
        radios[block.AutoLogSetting]->setChecked(true);
    CheckBox2->setChecked(block.flags5.getBit(5));
    CheckBox3->setChecked(block.flags5.getBit(7));
    SpinEdit4->setValue(block.MinLogMoving);
    SpinBox1->setValue(block.TriggerVolt * 0.2);
    SpinEdit5->setValue(block.SecondsTriggerResbok);
    CheckBox4->setChecked(!block.flags7.getBit(7));
    CheckBox5->setChecked(block.flags8.getBit(2));
    CheckBox6->setChecked(block.flags8.getBit(5));
    Password = QStringLiteral("%1").arg(block.pin, 4, 10, QLatin1Char('0'));

    for (QWidget* w : std::initializer_list<QWidget*>{SpinEdit1, SpinEdit2, SpinEdit3, Label1, Label2, Label3})
        w->setVisible(version >= 7);
    CheckBox1->setVisible(version >= 8);
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox2, CheckBox2, CheckBox3, SpinEdit4, SpinEdit5, SpinBox1, Label5,
                                                       Label6, Label7})
        w->setVisible(version >= 9);
    CheckBox4->setVisible(version >= 257);
    CheckBox5->setVisible(version >= 261);
    Button1->setFocus();
    CheckPin = true;
}

device::EEPROM_data TForm25::Result() const
{
    using S = KavlonSetting;
    device::EEPROM_data b = read_;
    auto on = [this](S s) { return Edited(s); };
    if (on(S::AddTunnel))
        b.AddTunnel = std::uint8_t(SpinEdit1->value());
    if (on(S::AddStart))
        b.AddStart = std::uint8_t(SpinEdit2->value());
    if (on(S::LogStopTime))
        b.LogStopTime = std::uint8_t(SpinEdit3->value());
    if (on(S::NoStartBeep))
        b.flags5.setBit(2, CheckBox1->isChecked());
    if (on(S::AutoLog)) {
        const QRadioButton* radios[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
        for (int i = 0; i < 4; ++i)
            if (radios[i]->isChecked())
                b.AutoLogSetting = std::uint8_t(i);
    }
    if (on(S::Reminder))
        b.flags5.setBit(5, CheckBox2->isChecked());
    if (on(S::ProgramChooses))
        b.flags5.setBit(7, CheckBox3->isChecked());
    if (on(S::MinLogMoving))
        b.MinLogMoving = std::uint16_t(SpinEdit4->value());
    if (on(S::TriggerVolt))
        b.TriggerVolt = std::uint8_t(std::lround(SpinBox1->value() / 0.2));
    if (on(S::SecondsTrigger))
        b.SecondsTriggerResbok = std::uint8_t(SpinEdit5->value());
    if (on(S::GpsPowerSave))
        b.flags7.setBit(7, !CheckBox4->isChecked());
    if (on(S::LoggingDot))
        b.flags8.setBit(2, CheckBox5->isChecked());
    if (on(S::PinProtection))
        b.flags8.setBit(5, CheckBox6->isChecked());
    if (on(S::Pin))
        b.pin = std::uint16_t(Password.toUInt()); // a new PIN is four digits
    return b;
}

void TForm25::Button3Click()
{
    const bool was = CheckPin;
    CheckPin = false;
    SpinEdit1->setValue(10);
    SpinEdit2->setValue(30);
    SpinEdit3->setValue(10);
    CheckBox1->setChecked(false);
    RadioButton1->setChecked(true);
    CheckBox2->setChecked(false);
    CheckBox3->setChecked(false);
    SpinEdit4->setValue(100);
    SpinBox1->setValue(4.0);
    SpinEdit5->setValue(20);
    CheckBox4->setChecked(true);
    CheckBox5->setChecked(false);
    CheckBox6->setChecked(false);
    CheckPin = was;
    // The standard values are the user's choice: every control's setting is written.
    for (std::size_t i = 0; i < std::size_t(KavlonSetting::Pin); ++i)
        edited_.set(i);
}

void TForm25::Button4Click()
{
    TForm28 entry(this);
    entry.SetupForPin();
    entry.Prepare(SecretMode::Change, Password);
    entry.ShowCurrent(ServiceMode);
    if (ExecModal(entry) != mr::OK)
        return;
    Password = entry.NewValue();
    edited_.set(std::size_t(KavlonSetting::Pin));
}

void TForm25::CheckBox6Change()
{
    if (!CheckPin || CheckBox6->isChecked())
        return;
    TForm29 prompt(this);
    prompt.CorrectPassword = Password;
    prompt.PrepareForPin(Password, ServiceMode);
    if (ExecModal(prompt) == mr::OK && prompt.Typed() == Password)
        return;
    CheckPin = false;
    CheckBox6->setChecked(true);
    CheckPin = true;
}

void TForm25::showEvent(QShowEvent* event)
{
    ResbokDialog::showEvent(event);
    const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    resize(std::min(width(), area.width()), std::min(height(), area.height()));
    QPoint at = pos();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - height())));
    move(at);
}

} // namespace resbok
