#include "dialogs/editmodes/fAnnotate.h"

#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "dialogs/editmodes/AnnotateRules.h"
#include "dialogs/editmodes/AnnotationIcons.h"
#include "dialogs/editmodes/ColourSwatch.h"
#include "dialogs/DialogParts.h"
#include "dialogs/uDialogServices.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"
#include "views/controls/ToolWindows.h"

#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t kEmptySwatch = 0xD8D8B8;

std::string Tr(const char* text) { return TranslateString(text); }

// Selected or focused entries on a light lilac, the text 24 pixels in after the entry's icon.
class TFigureListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool marked = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        painter->fillRect(option.rect, marked ? QColor(224, 224, 240) : option.palette.base().color());
        painter->setPen(marked ? QColor(Qt::black) : option.palette.text().color());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) icon.paint(painter, QRect(option.rect.left() + 2, option.rect.top(), 16, option.rect.height()));
        painter->drawText(option.rect.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
    }
};

TNumEdit* Edit(QWidget* parent, const char* name, double low, double high, double step, double value) {
    TNumEdit* edit = NewNumberEdit(parent, name, low, high, step, value);
    edit->SetErrValue(value);
    return edit;
}

// The first family of the wanted ones that is installed (the metric twins stand in for the
// office faces), else the list's first.
int DefaultFontIndex(const QComboBox& fonts) {
    for (const char* family : {"Calibri", "Carlito", "Arial", "Liberation Sans"})
        if (const int found = fonts.findText(family); found >= 0) return found;
    return 0;
}

void SetBlockedIndex(QComboBox& list, int index) { list.setCurrentIndex(std::clamp(index, 0, list.count() - 1)); }

QColor Halfway(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}
} // namespace

TFormAnnotate::TFormAnnotate(QWidget* mainWindow) : QWidget(mainWindow, kToolWindowFlags) {
    setObjectName("FormAnnotate");
    setWindowTitle("Annotations");
    loading_ = true;
    BuildControls();
    TFCLang(this).Translate();
    butCoordinates_->setText(TranslateQString("Coordinates") + " ...");
    for (size_t kind = 0; kind < FigureNames().size(); ++kind)
        cbKind_->addItem(FigureIcon(static_cast<int>(kind)),
                         QString::fromStdString(FigureCaption(FigureNames()[kind], TranslateString)));
    const char* positions[] = {"Top", "Down", "Left", "Right", "Center", "None"};
    for (int position = 0; position < 6; ++position)
        cbTextPos_->addItem(TextPositionIcon(position), TranslateQString(positions[position]));
    cbKind_->setCurrentIndex(0);
    cbTextPos_->setCurrentIndex(0);
    cbFonts_->setCurrentIndex(DefaultFontIndex(*cbFonts_));
    meText_->setPlainText(TranslateQString("Text here"));
    UpdateKindLayout();
    loading_ = false;
    RefreshControls(nullptr);
    if (mainWindow != nullptr) move(mainWindow->x() + 200, mainWindow->y() + 150);
    // Ctrl+Shift keys move all annotations whichever control has the focus.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

TFormAnnotate::~TFormAnnotate() {
    delete popup_;
    if (DocumentServices().AnnotationEditor == this) DocumentServices().AnnotationEditor = nullptr;
}

void TFormAnnotate::BuildControls() {
    cbKind_ = new QComboBox(this);
    cbKind_->setObjectName("CBKind");
    cbTextPos_ = new QComboBox(this);
    cbTextPos_->setObjectName("CBTextPos");
    for (QComboBox* list : {cbKind_, cbTextPos_}) list->setItemDelegate(new TFigureListDelegate(list));
    cbFonts_ = new QFontComboBox(this);
    cbFonts_->setObjectName("CBFonts");
    cbLogo_ = new QComboBox(this);
    cbLogo_->setObjectName("CBLogoFileName");
    meText_ = new QPlainTextEdit(this);
    meText_->setObjectName("MeText");
    meText_->setMaximumHeight(60);
    edFontSize_ = Edit(this, "EDFontSize", 6, 96, 1, 11);
    edWidth_ = Edit(this, "EdWidth", 1, 20, 1, 2);
    edTicks_ = Edit(this, "EdTicks", 1, 50, 1, 1);
    edTransparency_ = Edit(this, "EdTransparency", 0, 100, 5, 0);
    butBold_ = new QToolButton(this);
    butBold_->setObjectName("ButBold");
    butBold_->setText("B");
    butItalic_ = new QToolButton(this);
    butItalic_->setObjectName("ButItalic");
    butItalic_->setText("I");
    shColText_ = new TColourSwatch(this, "ShColText");
    shColShape_ = new TColourSwatch(this, "ShColShape");
    lbTicks_ = new QLabel("Sections", this);
    lbTransparency_ = new QLabel("Transparency", this);

    coordinatePanel_ = new QWidget(this);
    const char* names[] = {"EdX1", "EdX2", "EdY1", "EdY2", "EdCX", "EdCY", "EdSX", "EdSY"};
    const char* titles[] = {"X1 - X2", "Y1 - Y2", "Center X-Y", "Size X-Y"};
    auto* coordinateGrid = new QGridLayout(coordinatePanel_);
    coordinateGrid->setContentsMargins(0, 0, 0, 0);
    for (int g = 0; g < 4; ++g) {
        groups_[g] = new QGroupBox(titles[g], coordinatePanel_);
        auto* row = new QHBoxLayout(groups_[g]);
        for (int k = 2 * g; k < 2 * g + 2; ++k) {
            coordinates_[k] = Edit(groups_[g], names[k], -1000, 50000, 1, 0);
            row->addWidget(coordinates_[k]);
        }
        coordinateGrid->addWidget(groups_[g], g / 2, g % 2);
    }
    coordinates_[7]->SetPrecision(6);

    auto* butNew = new QPushButton("New", this);
    butNew->setObjectName("ButNew");
    butDelete_ = new QPushButton("Delete", this);
    butDelete_->setObjectName("ButDelete");
    auto* butPrev = new QPushButton("<", this);
    butPrev->setObjectName("ButPrev");
    auto* butNext = new QPushButton(">", this);
    butNext->setObjectName("ButNext");
    butCoordinates_ = new QToolButton(this);
    butCoordinates_->setObjectName("ButCoordinates");
    butCoordinates_->setText("Coordinates");
    butCoordinates_->setCheckable(true);
    butMenu_ = new QPushButton("Menu", this);
    butMenu_->setObjectName("ButMenu");

    // Its own window without hot keys, not one of the main window's menus.
    popup_ = new QMenu;
    const std::pair<const char*, const char*> items[] = {
        {"Undelete1", "Undelete"},     {"Copy1", "Copy"},          {"Paste1", "Paste"},
        {"BringToFront1", "Bring to front"}, {"SendToBack1", "Send to back"}, {"CopyAllTo1", "Copy all to .."},
        {"DeleteAll1", "Delete all"}, {"HideAnnotations1", "Hide annotations"}, {"Help1", "Help"}};
    for (const auto& [name, caption] : items) popup_->addAction(caption)->setObjectName(name);
    PopupItem("HideAnnotations1")->setCheckable(true);

    auto* style = new QGridLayout;
    style->addWidget(cbKind_, 0, 0, 1, 2);
    style->addWidget(cbTextPos_, 0, 2, 1, 2);
    style->addWidget(meText_, 1, 0, 1, 4);
    style->addWidget(cbFonts_, 2, 0, 1, 2);
    style->addWidget(edFontSize_, 2, 2);
    auto* faces = new QHBoxLayout;
    faces->addWidget(butBold_);
    faces->addWidget(butItalic_);
    style->addLayout(faces, 2, 3);
    style->addWidget(new QLabel("Width", this), 3, 0);
    style->addWidget(edWidth_, 3, 1);
    style->addWidget(lbTicks_, 3, 2);
    style->addWidget(edTicks_, 3, 3);
    style->addWidget(lbTransparency_, 4, 0);
    style->addWidget(edTransparency_, 4, 1);
    style->addWidget(shColText_, 4, 2);
    style->addWidget(shColShape_, 4, 3);
    style->addWidget(cbLogo_, 5, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    for (QWidget* button : std::initializer_list<QWidget*>{butNew, butDelete_, butPrev, butNext, butCoordinates_, butMenu_})
        buttons->addWidget(button);
    auto* all = new QVBoxLayout(this);
    all->addLayout(style);
    all->addLayout(buttons);
    all->addWidget(coordinatePanel_);
    all->addStretch();

    for (QComboBox* list : {cbKind_, cbTextPos_, cbFonts_, cbLogo_})
        connect(list, &QComboBox::currentIndexChanged, this, [this, list] { Apply(list); });
    connect(meText_, &QPlainTextEdit::textChanged, this, [this] { Apply(meText_); });
    for (TNumEdit* edit : {edFontSize_, edWidth_, edTicks_, edTransparency_, coordinates_[0], coordinates_[1],
                           coordinates_[2], coordinates_[3]})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { Apply(edit); });
    for (int k = 4; k < 8; ++k) connect(coordinates_[k], &QLineEdit::textChanged, this, [this, k] { CentreOrSizeTyped(k); });
    for (QToolButton* face : {butBold_, butItalic_}) {
        face->setCheckable(true);
        connect(face, &QToolButton::clicked, this, [this] { Apply(nullptr); });
    }
    for (TColourSwatch* swatch : {shColText_, shColShape_})
        connect(swatch, &TColourSwatch::Pressed, this, [this, swatch](Qt::MouseButton b) { SwatchPressed(*swatch, b); });
    connect(butNew, &QPushButton::clicked, this, &TFormAnnotate::NewClick);
    connect(butDelete_, &QPushButton::clicked, this, &TFormAnnotate::DeleteClick);
    connect(butPrev, &QPushButton::clicked, this, [this] { StepClick(false); });
    connect(butNext, &QPushButton::clicked, this, [this] { StepClick(true); });
    connect(butCoordinates_, &QToolButton::clicked, this, &TFormAnnotate::CoordinatesClick);
    connect(butMenu_, &QPushButton::clicked, this, [this] { popup_->popup(butMenu_->mapToGlobal(QPoint(0, butMenu_->height()))); });
    connect(popup_, &QMenu::aboutToShow, this, &TFormAnnotate::UpdatePopup);
    connect(PopupItem("Undelete1"), &QAction::triggered, this, &TFormAnnotate::UndeleteClick);
    connect(PopupItem("Copy1"), &QAction::triggered, this, &TFormAnnotate::CopyClick);
    connect(PopupItem("Paste1"), &QAction::triggered, this, &TFormAnnotate::PasteClick);
    connect(PopupItem("BringToFront1"), &QAction::triggered, this, [this] { BringToFrontClick(true); });
    connect(PopupItem("SendToBack1"), &QAction::triggered, this, [this] { BringToFrontClick(false); });
    // The main window's items of the same role do these.
    const std::pair<const char*, const char*> mainItems[] = {
        {"CopyAllTo1", "AnnCopyTo1"}, {"DeleteAll1", "AnnDeleteAll1"}, {"HideAnnotations1", "AnnHideAll1"}};
    for (const auto& [own, main] : mainItems)
        connect(PopupItem(own), &QAction::triggered, this, [item = std::string(main)] {
            if (TMainWindowHooks* window = DocumentServices().MainWindow) window->ClickMenuItem(item);
        });
    connect(PopupItem("Help1"), &QAction::triggered, this, [] {
        ShowHelpContext(232);
    });
    SetHelpContext(*this, 232);
}

QAction* TFormAnnotate::PopupItem(const char* objectName) const { return popup_->findChild<QAction*>(objectName); }

void TFormAnnotate::ControlsToAnnotation(TAnnotation& a) {
    a.Kind = static_cast<uint8_t>(std::max(0, cbKind_->currentIndex()));
    a.Text = meText_->toPlainText().toStdString();
    a.Rect = {coordinates_[0]->AsInteger(), coordinates_[2]->AsInteger(), coordinates_[1]->AsInteger(),
              coordinates_[3]->AsInteger()};
    a.FontName = cbFonts_->currentText().toStdString();
    a.FontSize = edFontSize_->AsInteger();
    a.TextPosition = static_cast<uint8_t>(std::max(0, cbTextPos_->currentIndex()));
    a.FontStyle = (butBold_->isChecked() ? 1 : 0) + (butItalic_->isChecked() ? 2 : 0);
    a.TextColor = shColText_->Colour();
    a.ShapeColor = shColShape_->Colour();
    a.LineWidth = edWidth_->AsInteger();
    a.Sections = edTicks_->AsInteger();
    a.Transparency = edTransparency_->AsInteger();
    a.SetLogoFile(cbLogo_->currentText().toStdString());
}

void TFormAnnotate::Apply(QWidget* control) {
    TVelmoDocument* document = ActiveDocument();
    if (loading_ || document == nullptr) return;
    TAnnotation* selected = document->Annotations().Selected();
    if (selected == nullptr) {
        if (control == cbKind_) UpdateKindLayout();
        return;
    }
    if (control != nullptr && !control->hasFocus()) return;
    ControlsToAnnotation(*selected);
    if (control == cbKind_) UpdateKindLayout();
    if (const auto& show = DocumentServices().ShowAnnotations) show();
    document->SetAnnotationsModified(true);
    document->UpdateAllViews();
    if (control != nullptr) ShowAnnotation(*selected);
}

void TFormAnnotate::CentreOrSizeTyped(int index) {
    if (loading_ || !coordinates_[index]->hasFocus()) return;
    const int kind = cbKind_->currentIndex();
    TAnnotRect r{coordinates_[0]->AsInteger(), coordinates_[2]->AsInteger(), coordinates_[1]->AsInteger(),
                 coordinates_[3]->AsInteger()};
    if (IsLineFigure(kind)) {
        SetLineFromEdits(r, kind, coordinates_[4]->AsInteger(), coordinates_[5]->AsInteger(),
                         coordinates_[6]->GetValue(), coordinates_[7]->GetValue());
    } else if (index == 4 || index == 6) {
        SetSpanFromEdits(r.X1, r.X2, coordinates_[4]->AsInteger(), coordinates_[6]->AsInteger());
    } else {
        SetSpanFromEdits(r.Y1, r.Y2, coordinates_[5]->AsInteger(), coordinates_[7]->AsInteger());
    }
    loading_ = true;
    const int32_t values[] = {r.X1, r.X2, r.Y1, r.Y2};
    for (int k = 0; k < 4; ++k) coordinates_[k]->SetValue(values[k]);
    loading_ = false;
    Apply(nullptr);
}

void TFormAnnotate::ShowAnnotation(const TAnnotation& a) {
    const TDerivedEdits derived = DeriveEdits(a.Kind, a.Rect);
    const double values[] = {double(a.Rect.X1), double(a.Rect.X2), double(a.Rect.Y1), double(a.Rect.Y2),
                             derived.CX,        derived.CY,        derived.SX,        derived.SY};
    const bool wasLoading = loading_;
    loading_ = true;
    for (int k = 0; k < 8; ++k)
        if (!coordinates_[k]->hasFocus()) coordinates_[k]->SetValue(values[k]);
    loading_ = wasLoading;
}

void TFormAnnotate::UpdateKindLayout() {
    const int kind = cbKind_->currentIndex();
    const bool line = IsLineFigure(kind);
    lbTicks_->setVisible(kind == akRuler);
    edTicks_->setVisible(kind == akRuler);
    lbTransparency_->setText(TranslateQString(kind == akTextBox ? "Opacity" : "Transparency"));
    groups_[3]->setTitle(QString::fromStdString(line ? Tr("Length") + ", " + Tr("Angle") : Tr("Size") + " X-Y"));
    groups_[2]->setTitle(QString::fromStdString(line ? Tr("Base") + " X-Y" : Tr("Center") + " X-Y"));
    cbLogo_->setVisible(kind == akLogo);
}

void TFormAnnotate::SetControlsEmpty(bool hasAnnotations) {
    const QPalette& own = palette();
    const QColor background = Halfway(own.color(QPalette::Base), own.color(QPalette::Button));
    const QColor text = hasAnnotations ? QColor(112, 112, 112) : own.color(QPalette::Text);
    for (QWidget* control : findChildren<QWidget*>()) {
        if (!qobject_cast<QComboBox*>(control) && !qobject_cast<QLineEdit*>(control) &&
            !qobject_cast<QPlainTextEdit*>(control))
            continue;
        QPalette shades = control->palette();
        shades.setColor(QPalette::Base, background);
        shades.setColor(QPalette::Button, background);
        shades.setColor(QPalette::Text, text);
        shades.setColor(QPalette::ButtonText, text);
        control->setPalette(shades);
    }
}

void TFormAnnotate::RefreshControls(const TAnnotation* a) {
    TVelmoDocument* document = ActiveDocument();
    if (a == nullptr) {
        SetControlsEmpty(document != nullptr && document->Annotations().Count() > 0);
        butDelete_->setEnabled(false);
        shColText_->SetColour(shColText_->Colour(), true);
        shColShape_->SetColour(shColShape_->Colour(), true);
        setWindowTitle(TranslateQString("Annotations"));
        return;
    }
    for (QWidget* control : findChildren<QWidget*>()) control->setPalette(QPalette());
    butDelete_->setEnabled(true);
    ShowAnnotation(*a);
    loading_ = true;
    SetBlockedIndex(*cbKind_, a->Kind);
    SetBlockedIndex(*cbTextPos_, a->TextPosition);
    meText_->setPlainText(QString::fromStdString(a->Text));
    if (const int font = cbFonts_->findText(QString::fromStdString(a->FontName)); font >= 0)
        cbFonts_->setCurrentIndex(font);
    edFontSize_->SetValue(a->FontSize);
    butBold_->setChecked(a->FontStyle & 1);
    butItalic_->setChecked(a->FontStyle & 2);
    edWidth_->SetValue(a->LineWidth);
    edTicks_->SetValue(a->Sections);
    edTransparency_->SetValue(a->Transparency);
    shColText_->SetColour(a->TextColor, false);
    shColShape_->SetColour(a->ShapeColor, false);
    if (a->Kind == akLogo) SetBlockedIndex(*cbLogo_, cbLogo_->findText(QString::fromStdString(a->LogoFileName())));
    UpdateKindLayout();
    loading_ = false;
    const int index = document != nullptr ? document->Annotations().IndexOf(a) : -1;
    const int count = document != nullptr ? document->Annotations().Count() : 0;
    setWindowTitle(QString::fromStdString(Tr("Annotations") + "  [" + std::to_string(index + 1) + "/" +
                                          std::to_string(count) + "]"));
}

void TFormAnnotate::FillLogoList() {
    const bool wasLoading = loading_;
    loading_ = true;
    cbLogo_->clear();
    cbLogo_->addItem(QString());
    const QDir folder(QString::fromStdString(Options().LogoFolder()));
    cbLogo_->addItems(folder.entryList({"*.png"}, QDir::Files, QDir::Name));
    loading_ = wasLoading;
}

void TFormAnnotate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shColText_->SetColour(kEmptySwatch, true);
    shColShape_->SetColour(kEmptySwatch, true);
    CoordinatesClick();
    FillLogoList();
}
