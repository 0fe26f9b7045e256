#include "atlas/qt/fChart.h"

#include "atlas/qt/uCatalogueNotice.h"
#include "atlas/qt/uPainterCanvas.h"
#include "atlas/uChartSymbols.h"
#include "atlas/uChartToolRows.h"
#include "atlas/uTelescopeLink.h"
#include "core/LibLang.h"
#include "core/LibNumeric.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "views/VelmoDocument.h"
#include "views/controls/HelpKey.h"
#include "views/controls/QtText.h"
#include "views/controls/ToolWindows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <utility>

namespace {
QPointer<TFormChart>& WindowSlot() {
    static QPointer<TFormChart> window;
    return window;
}

constexpr int kHelpContext = 714;
constexpr int kStatusHeight = 19;
constexpr int kButtonSize = 26;
constexpr int kTimeBarTop = 32; // the bevel's top; the panel shows the time bar below it

// The paint box: the chart bitmap, memory row 0 at the bottom.
class TChartBox : public QWidget {
public:
    TChartBox(const TChartView& view, QWidget* parent) : QWidget(parent), view_(view) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const TBitmap& bitmap = view_.Bitmap();
        const QImage rows(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                          QImage::Format_RGB32);
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(0, 0, rows.mirrored(false, true));
    }

private:
    const TChartView& view_;
};

// The label canvas over the chart bitmap while a rendering runs: top-down coordinates over the
// bottom-up memory.
struct TBitmapPainter {
    TBitmapPainter(TBitmap& bitmap, const QFont& font)
        : Image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), static_cast<qsizetype>(bitmap.Stride()),
                QImage::Format_RGB32),
          Painter(&Image) {
        Painter.setTransform(QTransform(1, 0, 0, -1, 0, bitmap.Height()));
        Painter.setRenderHint(QPainter::TextAntialiasing);
        Painter.setFont(font);
    }
    QImage Image;
    QPainter Painter;
};
class TBitmapCanvas : private TBitmapPainter, public TPainterCanvas {
public:
    TBitmapCanvas(TBitmap& bitmap, const QFont& font) : TBitmapPainter(bitmap, font), TPainterCanvas(Painter) {}
};

struct TToolButtonEntry {
    const char* Name;
    const char* Caption; // short, the toolbar has 22 of them
    const char* Hint;    // caption | longer hint
};
constexpr TToolButtonEntry kToolButtons[] = {
    {"ButDisplay1", "CAT1", "CAT1"},
    {"ButDisplay2", "CAT2", "CAT2"},
    {"ButPref", "Pref", "Preferences"},
    {"ButViewTime", "Time", "Time"},
    {"ButFind", "Find", "Find|Find a deepsky object"},
    {"ButDeep", "DS", "Deepsky"},
    {"ButMP", "MP", "Minor planets"},
    {"ButLabels", "Lab", "Labels"},
    {"ButStarUp", "*+", "Stars brightness +"},
    {"ButStarDown", "*-", "Star brightness -"},
    {"ButObjectsMore", "O+", "More objects"},
    {"ButObjectsLess", "O-", "Less objects"},
    {"ButZin", "Z+", "Zoom +|Zoom in"},
    {"ButZout", "Z-", "Zoom -|Zoom out"},
    {"ButRotP", "R+", "Rot. +|Rotate the chart counterclockwise"},
    {"ButRotM", "R-", "Rot. -|Rotate the chart clockwise"},
    {"ButFlip", "Flip", "Flip|Flip the chart"},
    {"ButScope", "Go", "Telescope GOTO"},
    {"ButManual", "Man", "Manual"},
    {"ButAuto", "Auto", "Automatic"},
    {"ButPrint", "Print", "Print|Print the chart"},
    {"ButHelp", "?", "Help"},
};
struct TTimeButtonEntry {
    const char* Name;
    int Minutes;
    const char* Group;
};
constexpr TTimeButtonEntry kTimeButtons[] = {
    {"ButA1L", 2, "Minutes"},  {"ButA2L", 5, "Minutes"},    {"ButA3L", 15, "Minutes"},
    {"ButMn1", 60, "Hours"},   {"ButMn2", 180, "Hours"},    {"ButMn3", 360, "Hours"},
    {"ButHo1", 1440, "Days"},  {"ButHo2", 10080, "Days"},   {"ButHo3", 43200, "Days"},
};

// The panel and the status line keep the system's colours on the black form.
void SetSystemColours(QWidget& widget) {
    QPalette palette = QGuiApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
        palette.setColor(role, palette.color(role));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
} // namespace

TFormChart* StarAtlasWindow() { return WindowSlot().data(); }

void ShowStarAtlas(double ra, double dec, TCatalogDownload* download, QWidget* parent) {
    double centreRa = 0, centreDec = 0;
    const TVelmoDocument* document = ra < 0 ? ActiveDocument() : nullptr;
    if (document != nullptr && document->GetCenterCoordinates(centreRa, centreDec)) {
        ra = centreRa;
        dec = centreDec;
    }
    if (TFormChart* window = StarAtlasWindow()) {
        if (ra >= 0 && window->isVisible() && !window->isMinimized()) window->SetView(ra, dec, -1);
        ShowInFront(*window);
        return;
    }
    if (ra < 0) {
        ra = Options().Atlas.LastRA;
        dec = Options().Atlas.LastDe;
    }
    auto* window = new TFormChart(download, parent);
    WindowSlot() = window;
    window->SetView(ra, dec, -1);
    ShowInFront(*window);
    QCoreApplication::processEvents();
}

TFormChart::TFormChart(TCatalogDownload* download, QWidget* parent, TChartProviderMaker maker)
    : QWidget(parent, kToolWindowFlags),
      view_(Options().Atlas, Options().Catalog1, Options().Catalog2, std::move(maker)) {
    setObjectName("FormChart");
    setWindowTitle(Q(TranslateString("Star atlas")));
    setMinimumSize(200, 200);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    view_.SetDownload(download);
    BuildControls();
    CreateProviders();
    const TAtlasOptions& atlas = Options().Atlas;
    view_.Chart.SetField(atlas.LastFOV);
    view_.Chart.SetCenter(atlas.LastRA, atlas.LastDe);
    if (atlas.LastJD != 0) view_.Chart.Epoch = atlas.LastJD;
    view_.CentreProjection();
    view_.TextCanvas = [this](TBitmap& bitmap) { return std::make_unique<TBitmapCanvas>(bitmap, box_->font()); };
    view_.MatchedStars = [this] { return MatchedStars(); };
    view_.ViewChanged = [this] { ShowViewState(); };
    view_.CatalogueMissing = [this](const TCatalogueNotice& notice) { ShowCatalogueNotice(*this, notice); };
    const std::string astrometry = TranslateString("Astrometry") + " - " + Lowered(TranslateString("Reference stars")) + ": ";
    Button("ButManual")->setToolTip(Q(astrometry + TranslateString("Manual")));
    Button("ButAuto")->setToolTip(Q(astrometry + TranslateString("Automatic")));
    ButViewTimeClick(); // the time bar starts hidden
    Button("ButDeep")->setChecked(atlas.ShowAllDeepsky);
    Button("ButLabels")->setChecked(atlas.ShowLabel);
    resize(650, 426);
    KeepOnScreenWhenShown(*this);
    DocumentServices().StarAtlas = this;
    DocumentServices().StarAtlasSteps = this;
}

TFormChart::~TFormChart() {
    TDocumentServices& services = DocumentServices();
    if (services.StarAtlas == this) services.StarAtlas = nullptr;
    if (services.StarAtlasSteps == this) services.StarAtlasSteps = nullptr;
    view_.AbandonDownload();
}

void TFormChart::BuildControls() {
    panel_ = new QWidget(this);
    panel_->setObjectName("Panel1");
    SetSystemColours(*panel_);
    panel_->setGeometry(0, 0, 650, kTimeBarTop + 2 + 24 + 2);
    for (const TToolButtonEntry& entry : kToolButtons) {
        auto* button = new QToolButton(panel_);
        button->setObjectName(entry.Name);
        const std::string hint = entry.Hint;
        const std::size_t bar = hint.find('|');
        button->setText(Q(TranslateString(entry.Caption)));
        button->setToolTip(Q(TranslateString(bar == std::string::npos ? hint : hint.substr(bar + 1))));
        button->resize(std::max(kButtonSize, button->sizeHint().width()), kButtonSize);
    }
    for (const char* name : {"ButDisplay1", "ButDisplay2", "ButDeep", "ButMP", "ButLabels", "ButFlip"})
        Button(name)->setCheckable(true);
    Button("ButDisplay1")->setChecked(true);
    Button("ButDisplay2")->setChecked(true);
    bevelTime_ = new QFrame(panel_);
    bevelTime_->setObjectName("BevelTime");
    bevelTime_->setFrameShape(QFrame::HLine);
    bevelTime_->setGeometry(0, kTimeBarTop, 2000, 2);
    int x = 2;
    const char* group = "";
    for (const TTimeButtonEntry& entry : kTimeButtons) {
        if (std::string(group) != entry.Group) {
            group = entry.Group;
            auto* label = new QLabel(Q(TranslateString(group)), panel_);
            label->setGeometry(x, kTimeBarTop + 2, label->sizeHint().width() + 4, 24);
            x += label->width();
            timeBar_.push_back(label);
        }
        auto* button = new QToolButton(panel_);
        button->setObjectName(entry.Name);
        button->setProperty("minutes", entry.Minutes);
        button->setText(QString::number(entry.Minutes % 1440 == 0 ? entry.Minutes / 1440
                                        : entry.Minutes % 60 == 0 ? entry.Minutes / 60
                                                                 : entry.Minutes));
        button->setGeometry(x, kTimeBarTop + 2, 32, 24);
        x += 33;
        timeBar_.push_back(button);
    }
    x += 8;
    for (const char* name : {"ButTimeSet", "ButTimeNow"}) {
        auto* button = new QToolButton(panel_);
        button->setObjectName(name);
        button->setText(Q(TranslateString(name == std::string("ButTimeSet") ? "Set time" : "Now")));
        button->setGeometry(x, kTimeBarTop + 2, button->sizeHint().width(), 24);
        x += button->width() + 1;
        timeBar_.push_back(button);
    }
    box_ = new TChartBox(view_, this);
    box_->setObjectName("PBoxCh");
    QFont font("Tahoma");
    font.setPixelSize(12);
    box_->setFont(font);
    labError_ = new QLabel(this);
    labError_->setObjectName("LabError");
    labError_->setStyleSheet("QLabel { color: white; background: #800000; font: bold; font-family: Arial; }");
    labError_->hide();
    sbInfo_ = new QLabel(this);
    sbInfo_->setObjectName("SBInfo");
    SetSystemColours(*sbInfo_);

    connect(Button("ButDisplay1"), &QToolButton::clicked, this, [this] { ButDisplay1Click(); });
    connect(Button("ButDisplay2"), &QToolButton::clicked, this, [this] { ButDisplay2Click(); });
    connect(Button("ButViewTime"), &QToolButton::clicked, this, [this] { ButViewTimeClick(); });
    connect(Button("ButDeep"), &QToolButton::clicked, this, [this](bool down) {
        Options().Atlas.ShowAllDeepsky = down;
        RenderChart();
    });
    connect(Button("ButLabels"), &QToolButton::clicked, this, [this](bool down) {
        Options().Atlas.ShowLabel = down;
        RenderChart();
    });
    connect(Button("ButPref"), &QToolButton::clicked, this, [] {
        if (DocumentServices().ShowStarAtlasPreferences) DocumentServices().ShowStarAtlasPreferences();
    });
    connect(Button("ButHelp"), &QToolButton::clicked, this, [] { ShowHelpContext(kHelpContext); });
    SetHelpContext(*this, kHelpContext);
    connect(Button("ButScope"), &QToolButton::clicked, this,
            [this] { TelescopeGoto(view_.Chart.CenterRA, view_.Chart.CenterDec); });
    ConnectUserControls();
}

QToolButton* TFormChart::Button(const char* name) const { return panel_->findChild<QToolButton*>(name); }

void TFormChart::CreateProviders() {
    view_.CreateProviders();
    for (const int catalogue : {1, 2}) {
        QToolButton* button = Button(catalogue == 1 ? "ButDisplay1" : "ButDisplay2");
        button->setToolTip(Q(TranslateString("Catalog") + (catalogue == 1 ? " 1" : " 2")));
        button->setText(Q(view_.Caption(catalogue)));
        button->setVisible(view_.Provider(catalogue == 1 ? kSlotCatalog1 : kSlotCatalog2) != nullptr);
    }
    LayToolBar();
}

void TFormChart::RenderChart() {
    view_.RenderChart();
    ShowViewState();
}

void TFormChart::ShowViewState() {
    if (const auto& text = view_.ErrorText()) {
        labError_->setText(Q(*text));
        labError_->adjustSize();
        labError_->show();
        labError_->raise();
    } else {
        labError_->hide();
    }
    sbInfo_->setText(Q(view_.ViewStatus()));
    box_->update();
}

void TFormChart::ForgetDocument(TVelmoDocument& document) {
    if (&document != matched_ && &document != pending_) return;
    matched_ = nullptr;
    pending_ = nullptr;
    RenderChart();
}

// The position itself is not drawn.
void TFormChart::SetPluginPosition(double ra, double /*dec*/) {
    if (ra >= 0) RefreshView();
}

void TFormChart::MPDoneEvent() {
    if (isVisible()) RefreshView();
}

std::vector<TChartStar> TFormChart::MatchedStars() const {
    std::vector<TChartStar> stars;
    if (matched_ == nullptr) return stars;
    const TStarList& list = matched_->Stars();
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].FlagA || list[i].FlagP) stars.push_back({list[i].Ra, list[i].Dec});
    return stars;
}

bool TFormChart::TimeBarShown() const { return bevelTime_->geometry().top() + 4 < panel_->height(); }

void TFormChart::ButViewTimeClick() {
    const bool show = !TimeBarShown();
    panel_->resize(width(), show ? TimeBarBottom() : bevelTime_->geometry().top() + 1);
    view_.TimeShown = show;
    FormResize();
}

int TFormChart::TimeBarBottom() const { return Button("ButA1L")->geometry().bottom() + 1 + 1; }

// The tool buttons in as many rows as the width needs, the time bar below them, and the panel
// showing the bar or not as before.
void TFormChart::LayToolBar() {
    const bool shown = TimeBarShown();
    std::vector<QToolButton*> buttons;
    std::vector<int> widths;
    for (const TToolButtonEntry& entry : kToolButtons) {
        QToolButton* button = Button(entry.Name);
        if (button->isHidden()) continue;
        buttons.push_back(button);
        widths.push_back(button->width());
    }
    constexpr int kRowHeight = kButtonSize + 2;
    const std::vector<TToolPlace> places = PlaceToolRows(widths, 2, 2, width() - 2, kRowHeight);
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->move(places[i].Left, places[i].Top);
    const int barTop = kTimeBarTop + (ToolRowCount(places, 2, kRowHeight) - 1) * kRowHeight;
    bevelTime_->move(0, barTop);
    for (QWidget* widget : timeBar_) widget->move(widget->x(), barTop + 2);
    panel_->setGeometry(0, 0, width(), shown ? TimeBarBottom() : barTop + 1);
    // Above the chart whatever the order of their making.
    panel_->raise();
}

void TFormChart::ButDisplay1Click() {
    labError_->hide();
    view_.CatalogShown[0] = Button("ButDisplay1")->isChecked();
    RefreshView();
}

void TFormChart::ButDisplay2Click() {
    labError_->hide();
    view_.AbandonDownload();
    view_.CatalogShown[1] = Button("ButDisplay2")->isChecked();
    RefreshView();
}

void TFormChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TFormChart::FormResize() {
    LayToolBar();
    const int panelHeight = panel_->height();
    const TChartBoxPlace place = PlaceChartBox(width(), height(), kStatusHeight, panelHeight);
    box_->setGeometry(place.Left, place.Top, place.Width, place.Height);
    view_.SetSize(place.Width, place.Height);
    view_.TimeTextTop = height() - kStatusHeight - place.Top - 22;
    labError_->move(10, place.ErrorTop);
    sbInfo_->setGeometry(0, height() - kStatusHeight, width(), kStatusHeight);
    sbInfo_->raise();
    RefreshView();
}

void TFormChart::closeEvent(QCloseEvent* event) {
    view_.AbandonDownload();
    QWidget::closeEvent(event);
}
