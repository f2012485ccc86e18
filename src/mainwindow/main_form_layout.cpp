// The main window's widgets, laid out once: the upper pane (journal list, filter and period
// totals on the left, the start page or the map on the right), the splitter, and the lower pane
// with the tabs of the grids, the statistics and the place editor.

#include "mainwindow/main_form.h"

#include "mainwindow/app_exception.h"
#include "mainwindow/device/device_rules.h"
#include "mainwindow/grid/grid_models.h"
#include "mainwindow/places_widgets.h"
#include "mainwindow/start/start_page.h"
#include "mainwindow/status_window.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QScrollArea>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QHelpEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace resbok {

namespace {

// A status-bar field: its text whole when there is room, else shortened by its rule (the
// recorder's state keeps its name and memory, FitRecorderStateText; the others are cut at their
// end with an ellipsis). The whole text is the label's text and, when shortened, its tool tip.
class StatusField : public QLabel {
public:
    using Fit = QString (*)(const QString& text, const QFontMetrics& metrics, int room);
    // The rule is a plain function pointer that paintEvent and event call without a check, so it
    // must not be null. The shortened text is never stored: it is worked out again whenever it is
    // needed.
    StatusField(QWidget* parent, Fit fit) : QLabel(parent), fit_(fit) {}

protected:
    // Replaces QLabel's own painting, so a frame, pixmap or rich text set on the label would not
    // appear. Fitting at paint time means a resize or a new text needs no extra handling.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        // Alignment, palette, enabled state and foreground role are passed on by hand because
        // QLabel's painting, which would apply them, does not run.
        style()->drawItemText(&painter, room, int(alignment()), palette(), isEnabled(),
                              fit_(text(), fontMetrics(), room.width()), foregroundRole());
    }

    // Takes over tool tip requests only. It asks the same rule with the same width as paintEvent,
    // so the tip appears exactly when the drawn text differs from the whole text.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return QLabel::event(event);
        // A rule must give back the text unchanged when it fits; a rule that altered even a
        // fitting text would bring up the tip every time.
        if (fit_(text(), fontMetrics(), contentsRect().width()) != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Reports the request as handled, so QLabel's tool tip handling does not run after it.
        return true;
    }

private:
    Fit fit_;
};

QString elideAtEnd(const QString& text, const QFontMetrics& metrics, int room)
{
    // With 100 pixels of room, a text 80 wide comes back untouched, while one 120 wide is cut so
    // that it fits in 100 with its ellipsis.
    return metrics.horizontalAdvance(text) <= room ? text : metrics.elidedText(text, Qt::ElideRight, room);
}

// Gives back the widget in its own type, so creating, naming and assigning fit in one expression.
// The names matter: setJournalCommands finds the filter controls by them and silently passes over
// a name it cannot find, so a renamed widget would no longer follow the open journal.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Makes a grid that fills its sheet. The sheet must not have a layout yet, since the one made here
// becomes its layout. No model is set: buildWidgets does that afterwards for five of the six
// grids.
QTableView* makeGrid(const char* name, QWidget* sheet)
{
    auto* grid = named(new QTableView(sheet), name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No click or key opens a cell editor by itself; an edit has to be started by code.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(false);
    grid->setWordWrap(false);
    grid->verticalHeader()->hide();
    // Row height follows the font as it is now: a font 16 pixels high gives rows of 22. A later
    // font change does not adjust it.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    return grid;
}

QDateEdit* makePicker(const char* name, QWidget* parent)
{
    auto* picker = named(new QDateEdit(parent), name);
    picker->setCalendarPopup(true);
    // calendarWidget() gives null unless the popup is switched on, so setCalendarPopup has to come
    // first.
    picker->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return picker;
}

} // namespace

// Builds from the outside in, since each widget needs its parent and each layout its widgets.
// connectWidgets comes last, when every widget exists and the starting values are set, so setting
// them does not reach the handlers it connects.
void TForm1::buildWidgets()
{
    MainLayout = named(new QWidget(this), "MainLayout");
    // Disabling this widget disables everything inside it, which is how switching a journal locks
    // the window in one call. A child disabled on its own stays so when this is enabled again, so
    // ComboBox1 has to be enabled separately.
    MainLayout->setEnabled(false);
    auto* mainLayout = new QVBoxLayout(MainLayout);
    mainLayout->setContentsMargins(4, 4, 4, 0);

    Splitter1 = named(new QSplitter(Qt::Vertical, MainLayout), "Splitter1");
    // Together with the minimum height of 200 on each pane, this keeps the user from dragging
    // either one out of sight.
    Splitter1->setChildrenCollapsible(false);
    mainLayout->addWidget(Splitter1);

    // --- Upper pane
    UpperLayout = named(new QWidget(Splitter1), "UpperLayout");
    UpperLayout->setMinimumHeight(200);
    auto* upper = new QHBoxLayout(UpperLayout);
    upper->setContentsMargins(0, 0, 0, 0);

    // The left column scrolls when the pane is lower than its boxes, rather than squeezing them.
    auto* leftScroll = named(new QScrollArea(UpperLayout), "Panel2Scroll");
    leftScroll->setWidgetResizable(true);
    leftScroll->setFrameShape(QFrame::NoFrame);
    leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area may be 20 pixels wider than Panel2 (460 against 440), which leaves space for
    // the vertical scroll bar beside the boxes.
    leftScroll->setMaximumWidth(460);
    // Made without a parent; leftScroll takes ownership in setWidget below.
    Panel2 = named(new QWidget, "Panel2");
    Panel2->setMaximumWidth(440);
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    auto* journalLabel = new QLabel(tr("Körjournal"), Panel2);
    ComboBox1 = named(new QComboBox(Panel2), "ComboBox1");
    // Editable so that the combo can show a text that is not one of its items, such as a journal
    // not listed yet, and read-only so that the user cannot type there. lineEdit() is null until
    // the combo is editable, so the order matters.
    ComboBox1->setEditable(true);
    ComboBox1->lineEdit()->setReadOnly(true);
    left->addWidget(journalLabel);
    left->addWidget(ComboBox1);

    FilterGroupBox = named(new QGroupBox(tr("Filter"), Panel2), "FilterGroupBox");
    auto* filter = new QGridLayout(FilterGroupBox);
    CheckBox1 = named(new QCheckBox(tr("Visa Tjänstresor"), FilterGroupBox), "CheckBox1");
    CheckBox2 = named(new QCheckBox(tr("Visa Privatresor"), FilterGroupBox), "CheckBox2");
    CheckBox3 = named(new QCheckBox(tr("Visa Arbetsresor"), FilterGroupBox), "CheckBox3");
    for (QCheckBox* box : {CheckBox1, CheckBox2, CheckBox3})
        box->setChecked(true);
    filter->addWidget(CheckBox1, 0, 0, 1, 2);
    filter->addWidget(CheckBox2, 1, 0, 1, 2);
    filter->addWidget(CheckBox3, 2, 0, 1, 2);
    ComboBox6 = named(new QComboBox(FilterGroupBox), "ComboBox6");
    ComboBox6->addItems(PeriodItemTexts());
    ComboBox6->setMaxVisibleItems(12);
    // Filling an empty combo selects its first item, so the selection is taken away again to start
    // without a period.
    ComboBox6->setCurrentIndex(-1);
    filter->addWidget(named(new QLabel(tr("Period"), FilterGroupBox), "Label1"), 0, 2);
    filter->addWidget(ComboBox6, 0, 3);
    DatePicker1 = makePicker("DatePicker1", FilterGroupBox);
    DatePicker2 = makePicker("DatePicker2", FilterGroupBox);
    // setJournalCommands finds this label and the one for the end date by their text, not their
    // names: a changed wording must be changed there too.
    filter->addWidget(named(new QLabel(tr("Från Datum"), FilterGroupBox), "Label2"), 1, 2);
    filter->addWidget(DatePicker1, 1, 3);
    filter->addWidget(named(new QLabel(tr("Till Datum"), FilterGroupBox), "Label3"), 2, 2);
    filter->addWidget(DatePicker2, 2, 3);
    Edit2 = named(new QLineEdit(FilterGroupBox), "Edit2");
    CheckBox6 = named(new QCheckBox(tr("till"), FilterGroupBox), "CheckBox6");
    CheckBox6->setChecked(true);
    CheckBox7 = named(new QCheckBox(tr("från"), FilterGroupBox), "CheckBox7");
    filter->addWidget(named(new QLabel(tr("Visa endast resor"), FilterGroupBox), "Label4"), 3, 0, 1, 2);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(CheckBox6);
    nameRow->addWidget(CheckBox7);
    nameRow->addWidget(Edit2, 1);
    filter->addLayout(nameRow, 3, 2, 1, 2);
    filter->addWidget(named(new QLabel(tr("Tomt fält = alla resor"), FilterGroupBox), "Label10"), 4, 2, 1, 2);
    left->addWidget(FilterGroupBox);

    // Placed outside the filter box, yet setJournalCommands enables and disables it along with the
    // filter controls.
    CheckBox4 = named(new QCheckBox(tr("Automatisk ihopslag av ignorera"), Panel2), "CheckBox4");
    CheckBox4->setChecked(true);
    left->addWidget(CheckBox4);

    SumGroupBox = named(new QGroupBox(tr("Summering, Körsträckor"), Panel2), "SumGroupBox");
    auto* sums = new QVBoxLayout(SumGroupBox);
    Label5 = named(new QLabel(SumGroupBox), "Label5");
    Label6 = named(new QLabel(SumGroupBox), "Label6");
    Label7 = named(new QLabel(SumGroupBox), "Label7");
    Label8 = named(new QLabel(SumGroupBox), "Label8");
    Label9 = named(new QLabel(SumGroupBox), "Label9");
    for (QLabel* label : {Label5, Label6, Label7, Label8, Label9}) {
        // Hidden explicitly, as the labels would otherwise appear with the window. A hidden label
        // takes no space in the layout.
        label->hide();
        sums->addWidget(label);
    }
    sums->addStretch(1);
    left->addWidget(SumGroupBox, 1);
    // Called once Panel2 has its layout and contents, as QScrollArea requires for the widget to be
    // shown properly.
    leftScroll->setWidget(Panel2);
    upper->addWidget(leftScroll);

    // The right of the upper pane shows the start page, or the map once one is asked for.
    Panel4 = named(new QStackedWidget(UpperLayout), "Panel4");
    WebBrowser1 = new StartPageBrowser(Panel4);
    // The first page added to a stacked widget becomes the current one, so the start page is what
    // shows at first.
    Panel4->addWidget(WebBrowser1);
    connect(WebBrowser1, &StartPageBrowser::openFailed, this, &TForm1::ShowErrorDialog);
    upper->addWidget(Panel4, 1);

    // --- Lower pane
    LowerLayout = named(new QWidget(Splitter1), "LowerLayout");
    LowerLayout->setMinimumHeight(200);
    auto* lower = new QVBoxLayout(LowerLayout);
    lower->setContentsMargins(0, 0, 0, 0);
    PageControl1 = named(new QTabWidget(LowerLayout), "PageControl1");
    lower->addWidget(PageControl1);

    // The sheets have no parent until addTab hands them to the tab widget, which then owns them.
    ResbokSheet = named(new QWidget, "ResbokSheet");
    StatSheet = named(new QWidget, "StatSheet");
    WorkSheet = named(new QWidget, "WorkSheet");
    PaySheet = named(new QWidget, "PaySheet");
    TraktamenteSheet = named(new QWidget, "TraktamenteSheet");
    FuelSheet = named(new QWidget, "FuelSheet");
    PlacesSheet = named(new QWidget, "PlacesSheet");
    // The order here sets the tab indexes, and ShowFirstTabs relies on the trip sheet being index
    // 0. The other sheets are looked up with indexOf and may change places.
    PageControl1->addTab(ResbokSheet, tr("Körjournal"));
    PageControl1->addTab(StatSheet, tr("Statistik"));
    PageControl1->addTab(WorkSheet, tr("Arbetsjournal"));
    PageControl1->addTab(PaySheet, tr("Betalstationer"));
    PageControl1->addTab(TraktamenteSheet, tr("Traktamente"));
    PageControl1->addTab(FuelSheet, tr("Bränslepåfyllning"));
    PageControl1->addTab(PlacesSheet, tr("Platseditor"));

    // The grid numbers do not follow the tab order: StringGrid2 belongs to the place editor, the
    // last tab.
    StringGrid1 = makeGrid("StringGrid1", ResbokSheet);
    StringGrid2 = makeGrid("StringGrid2", PlacesSheet);
    StringGrid3 = makeGrid("StringGrid3", WorkSheet);
    StringGrid4 = makeGrid("StringGrid4", PaySheet);
    StringGrid5 = makeGrid("StringGrid5", TraktamenteSheet);
    StringGrid6 = makeGrid("StringGrid6", FuelSheet);
    // Once the user has moved a column, its position on screen differs from its index in the
    // model, so code must not mix the two.
    StringGrid1->horizontalHeader()->setSectionsMovable(true);
    // Must stay in the same order as `views` below, since the two are paired by index: model 1,
    // Work, goes to StringGrid3. The window owns the models, as a view does not take ownership of
    // its model.
    gridModels_ = {new GridModel(GridKind::Trip, this), new GridModel(GridKind::Work, this),
                   new GridModel(GridKind::Pay, this), new GridModel(GridKind::Trakt, this),
                   new GridModel(GridKind::Fuel, this)};
    const std::array<QTableView*, 5> views {StringGrid1, StringGrid3, StringGrid4, StringGrid5, StringGrid6};
    // StringGrid2 is left out here and has no model after this loop.
    for (std::size_t g = 0; g < views.size(); ++g)
        views[g]->setModel(gridModels_[g]);

    // Statistics tab.
    auto* stat = new QVBoxLayout(StatSheet);
    Label12 = named(new QLabel(tr("Beräkning för vald period (enligt filter)"), StatSheet), "Label12");
    stat->addWidget(Label12);
    auto* statInputs = new QHBoxLayout;
    auto* fuelBox = named(new QGroupBox(tr("Välj drivmedel"), StatSheet), "GroupBox4");
    auto* fuelLayout = new QVBoxLayout(fuelBox);
    RadioButton1 = named(new QRadioButton(tr("Drivmedel från arbetsgivaren"), fuelBox), "RadioButton1");
    RadioButton2 = named(new QRadioButton(tr("Diesel"), fuelBox), "RadioButton2");
    RadioButton3 = named(new QRadioButton(tr("Bensin"), fuelBox), "RadioButton3");
    RadioButton4 = named(new QRadioButton(tr("El"), fuelBox), "RadioButton4");
    RadioButton1->setChecked(true);
    // Radio buttons with the same parent exclude each other, so sharing fuelBox is what makes
    // these four a single choice.
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        fuelLayout->addWidget(radio);
    statInputs->addWidget(fuelBox);
    auto* statRight = new QVBoxLayout;
    CheckBox5 = named(new QCheckBox(tr("Tjänstebil (förmånsbil)"), StatSheet), "CheckBox5");
    CheckBox5->setChecked(true);
    Label11 = named(new QLabel(tr("Ange marknadsvärde för vald period (drivmedelspris inkl moms)"), StatSheet),
                    "Label11");
    Edit1 = named(new QLineEdit(QStringLiteral("0,00"), StatSheet), "Edit1");
    Edit1->setMaximumWidth(160);
    statRight->addWidget(CheckBox5);
    statRight->addWidget(Label11);
    statRight->addWidget(Edit1);
    statRight->addStretch(1);
    statInputs->addLayout(statRight);
    statInputs->addStretch(1);
    stat->addLayout(statInputs);
    Memo1 = named(new QPlainTextEdit(StatSheet), "Memo1");
    Memo1->setReadOnly(true);
    stat->addWidget(Memo1, 1);

    // Index 0 is the upper pane, as it was created first. Extra height goes to the lower pane when
    // the window grows. Both panes must exist before the factors and sizes are set.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({380, 560});
    setCentralWidget(MainLayout);

    StatusText1 = named(new StatusField(this, elideAtEnd), "StatusText1");
    StatusText2 = named(new StatusField(this, elideAtEnd), "StatusText2");
    // The recorder's state has its own shortening rule, as a cut at the end could lose its memory
    // figure.
    StatusText3 = named(new StatusField(this, FitRecorderStateText), "StatusText3");
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    for (QLabel* label : {StatusText1, StatusText2, StatusText3})
        statusBar()->addWidget(label);
    Circle1 = new PlacesIndicator(this);
    // A permanent widget sits at the right and stays visible while a temporary status message
    // covers the fields on the left.
    statusBar()->addPermanentWidget(Circle1);

    StatusWindow = new TForm4(this);
    PlacesHoldWait = new PlacesWaitWindow(QStringLiteral("TForm33"),
                                          tr("Platseditordatabasen är låst från en annan dator, vänta..."), this);
    PlacesSaveWait = new PlacesWaitWindow(QStringLiteral("TForm35"), tr("Väntar på att Platseditor data kan sparas..."),
                                          this);

    ShowFirstTabs();
    // Read after ShowFirstTabs has chosen the tab, so that it starts as the one really shown.
    prevTab_ = PageControl1->currentWidget();
    connectWidgets();
}

// The tabs as a window starts: the trip grid and the place editor; the others appear once the
// grid build gives them content.
void TForm1::ShowFirstTabs()
{
    // A hidden tab keeps its index and its sheet, so index 0 below is still the trip grid whatever
    // is hidden.
    for (QWidget* sheet : {StatSheet, WorkSheet, PaySheet, TraktamenteSheet, FuelSheet})
        PageControl1->setTabVisible(PageControl1->indexOf(sheet), false);
    PageControl1->setTabVisible(PageControl1->indexOf(ResbokSheet), true);
    PageControl1->setTabVisible(PageControl1->indexOf(PlacesSheet), true);
    // Comes last because hiding the current tab makes Qt move to another one; this settles the
    // choice.
    PageControl1->setCurrentIndex(0);
}

// Only the tab is shown or hidden: the sheet keeps its contents and its place among the tabs.
// Hiding the current sheet also changes the current tab.
void TForm1::setSheetVisible(QWidget* sheet, bool visible)
{
    PageControl1->setTabVisible(PageControl1->indexOf(sheet), visible);
}

} // namespace resbok
