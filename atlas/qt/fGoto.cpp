#include "atlas/qt/fGoto.h"

#include "atlas/qt/uDateEdits.h"
#include "atlas/uMinorPlanets.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "core/uVelmorix.h"
#include "engine/MpcReport.h"
#include "engine/SkyFormat.h"
#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"
#include "views/controls/HelpKey.h"
#include "views/controls/QtText.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kFindHelpContext = 715;

QPointer<TFormGoto>& FindDialogSlot() {
    static QPointer<TFormGoto> dialog;
    return dialog;
}

std::array<std::string*, 4> RememberedFinds() {
    TAtlasOptions& atlas = Options().Atlas;
    return {&atlas.LastFind1, &atlas.LastFind2, &atlas.LastFind3, &atlas.LastFind4};
}

struct TNamedKey {
    const char* Name;
    int Key;
    const char* Text;
    bool Keypad;
};
constexpr TNamedKey kNamedKeys[] = {
    {"F1", Qt::Key_F1, "", false},          {"F2", Qt::Key_F2, "", false},
    {"F3", Qt::Key_F3, "", false},          {"F4", Qt::Key_F4, "", false},
    {"F5", Qt::Key_F5, "", false},          {"F6", Qt::Key_F6, "", false},
    {"F7", Qt::Key_F7, "", false},          {"F8", Qt::Key_F8, "", false},
    {"F9", Qt::Key_F9, "", false},          {"F10", Qt::Key_F10, "", false},
    {"F11", Qt::Key_F11, "", false},        {"F12", Qt::Key_F12, "", false},
    {"MENU", Qt::Key_Alt, "", false},       {"ALT", Qt::Key_Alt, "", false},
    {"RETURN", Qt::Key_Return, "\r", false}, {"ENTER", Qt::Key_Return, "\r", false},
    {"SPACE", Qt::Key_Space, " ", false},   {"TAB", Qt::Key_Tab, "\t", false},
    {"DOWN", Qt::Key_Down, "", false},      {"UP", Qt::Key_Up, "", false},
    {"LEFT", Qt::Key_Left, "", false},      {"RIGHT", Qt::Key_Right, "", false},
    {"+", Qt::Key_Plus, "+", true},         {"-", Qt::Key_Minus, "-", true},
    {"/", Qt::Key_Slash, "/", true},        {".", Qt::Key_Period, ".", true},
    {"ESC", Qt::Key_Escape, "", false},     {"HOME", Qt::Key_Home, "", false},
    {"END", Qt::Key_End, "", false},        {"INS", Qt::Key_Insert, "", false},
    {"BACKSPACE", Qt::Key_Backspace, "\b", false}, {"DEL", Qt::Key_Delete, "", false},
    {"DELETE", Qt::Key_Delete, "", false},  {"PGUP", Qt::Key_PageUp, "", false},
    {"PAGEUP", Qt::Key_PageUp, "", false},  {"PGDOWN", Qt::Key_PageDown, "", false},
    {"PAGEDOWN", Qt::Key_PageDown, "", false},
};

void PostKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QCoreApplication::postEvent(target, new QKeyEvent(type, key, modifiers, text));
}
} // namespace

bool SendKeyName(const std::string& typed) {
    std::string name = typed;
    int modifierKey = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    for (const auto& [prefix, key, modifier] :
         {std::tuple{"CTRL+", Qt::Key_Control, Qt::ControlModifier},
          std::tuple{"CONTROL+", Qt::Key_Control, Qt::ControlModifier}, std::tuple{"ALT+", Qt::Key_Alt, Qt::AltModifier}}) {
        if (name.rfind(prefix, 0) == 0) {
            name = name.substr(std::string(prefix).size());
            modifierKey = key;
            modifiers = modifier;
            break;
        }
    }
    int key = 0;
    QString text;
    Qt::KeyboardModifiers keyModifiers = modifiers;
    const auto named = std::find_if(std::begin(kNamedKeys), std::end(kNamedKeys),
                                    [&name](const TNamedKey& entry) { return name == entry.Name; });
    if (named != std::end(kNamedKeys)) {
        key = named->Key;
        text = QString::fromLatin1(named->Text);
        if (named->Keypad) keyModifiers |= Qt::KeypadModifier;
    } else if (name.size() == 1 && name[0] >= '0' && name[0] <= 'Z') {
        key = name[0]; // Qt's key codes of digits and capitals are their characters
        text = QString(QChar(name[0]));
    } else {
        return false;
    }
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) return true;
    if (modifierKey != 0) PostKey(target, QEvent::KeyPress, modifierKey, modifiers, QString());
    PostKey(target, QEvent::KeyPress, key, keyModifiers, text);
    PostKey(target, QEvent::KeyRelease, key, keyModifiers, text);
    if (modifierKey != 0) PostKey(target, QEvent::KeyRelease, modifierKey, Qt::NoModifier, QString());
    return true;
}

TFormGoto::TFormGoto(QWidget* parent) : QDialog(parent) {
    setObjectName("FormGoto");
    setWindowTitle(Q(TranslateString("Find")));
    auto* layout = new QVBoxLayout(this);

    auto* findRow = new QHBoxLayout;
    findLabel_ = new QLabel(Q(TranslateString("Object or RA,DEC")), this);
    findLabel_->setObjectName("LabFind");
    findLabel_->installEventFilter(this);
    find_ = new QComboBox(this);
    find_->setObjectName("CBFind");
    find_->setEditable(true);
    find_->setInsertPolicy(QComboBox::NoInsert);
    find_->setCompleter(nullptr); // typed "M" stays "M" for the keyboard's blank
    find_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    find_->setMinimumWidth(220);
    for (const std::string* remembered : RememberedFinds()) find_->addItem(Q(*remembered));
    find_->setCurrentIndex(0);
    auto* erase = new QPushButton("<<", this);
    erase->setObjectName("ButDelete");
    auto* fromImage = new QPushButton(Q(TranslateString("Get from image")), this);
    fromImage->setObjectName("ButCoordImage");
    findRow->addWidget(findLabel_);
    findRow->addWidget(find_, 1);
    findRow->addWidget(erase);
    findRow->addWidget(fromImage);
    layout->addLayout(findRow);

    auto* middle = new QGridLayout;
    resultGroup_ = new QGroupBox(this);
    resultGroup_->setObjectName("GBResult");
    auto* results = new QGridLayout(resultGroup_);
    int row = 0;
    for (const char* name : {"LabKind", "LabKindExtra"}) {
        auto* label = new QLabel(resultGroup_);
        label->setObjectName(name);
        results->addWidget(label, row++, 0, 1, 3);
    }
    Label("LabKindExtra")->setText(Q(TranslateString("Optional long name")));
    Label("LabKindExtra")->hide();
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel("-", resultGroup_);
        label->setObjectName(QString(i < 3 ? "LabRa%1" : "LabDe%1").arg(i % 3 + 1));
        results->addWidget(label, row + i / 3, i % 3);
    }
    calendarGroup_ = new QGroupBox(this);
    calendarGroup_->setObjectName("GBCalendar");
    auto* calendarLayout = new QGridLayout(calendarGroup_);
    edits_ = new TDateTimeEdits(this, calendarGroup_);
    calendarLayout->addWidget(edits_->Calendar(), 0, 0, 1, 2);
    for (const auto& [name, caption, column] : {std::tuple{"ButCalOK", "OK", 0}, std::tuple{"ButCalCancel", "Cancel", 1}}) {
        auto* button = new QPushButton(Q(TranslateString(caption)), calendarGroup_);
        button->setObjectName(name);
        calendarLayout->addWidget(button, 1, column);
    }
    calendarGroup_->hide();
    middle->addWidget(resultGroup_, 0, 0);
    middle->addWidget(calendarGroup_, 0, 0);
    layout->addLayout(middle);

    auto* keyboard = new QWidget(this);
    BuildKeyboard(keyboard);
    layout->addWidget(keyboard);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(edits_, 1);
    auto* calendarButton = new QPushButton("...", this);
    calendarButton->setObjectName("ButCalendar");
    dateRow->addWidget(calendarButton);
    layout->addLayout(dateRow);

    auto* buttons = new QHBoxLayout;
    for (const auto& [name, caption] : {std::pair{"ButMPC", "Open MPCORB"}, std::pair{"ButOK", "OK"},
                                        std::pair{"ButCa", "Cancel"}, std::pair{"ButHe", "Help"}}) {
        auto* button = new QPushButton(Q(TranslateString(caption)), this);
        button->setObjectName(name);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

    QLineEdit* line = find_->lineEdit();
    connect(line, &QLineEdit::textEdited, this, [line](const QString& text) {
        const QString typed = Q(TypedFindText(text.toStdString()));
        if (typed == text) return;
        const int cursor = line->cursorPosition();
        line->setText(typed);
        line->setCursorPosition(cursor);
    });
    connect(line, &QLineEdit::textChanged, this, [this] { ResolveObject(); });
    connect(line, &QLineEdit::returnPressed, this, [this] {
        if (Button("ButOK")->isEnabled()) Button("ButOK")->click();
    });
    connect(edits_, &TDateTimeEdits::Changed, this, [this] {
        if (isVisible()) ResolveObject();
    });
    connect(erase, &QPushButton::clicked, this, [this] {
        find_->setEditText(QString());
        Button("ButOK")->setEnabled(false);
    });
    connect(fromImage, &QPushButton::clicked, this, [this] {
        double ra = 0, dec = 0;
        const TVelmoDocument* document = ActiveDocument();
        if (document == nullptr || !document->GetCenterCoordinates(ra, dec)) return;
        find_->setEditText(Q(FormatRaHms1(ra) + " " + FormatDecDms0(dec)));
    });
    connect(calendarButton, &QPushButton::clicked, this, [this] { ShowCalendar(); });
    connect(Button("ButCalOK"), &QPushButton::clicked, this, [this] {
        const QDate date = edits_->Calendar()->selectedDate();
        TDateFields fields = edits_->Fields();
        fields.Year = date.year();
        fields.Month = date.month();
        fields.Day = date.day();
        edits_->SetFields(fields);
        calendarGroup_->hide();
        ResolveObject();
    });
    connect(Button("ButCalCancel"), &QPushButton::clicked, calendarGroup_, &QWidget::hide);
    connect(Button("ButMPC"), &QPushButton::clicked, this, [this] { OpenOrbitFiles(); });
    connect(Button("ButOK"), &QPushButton::clicked, this, [this] { Confirm(); });
    connect(Button("ButCa"), &QPushButton::clicked, this, &QDialog::reject);
    connect(Button("ButHe"), &QPushButton::clicked, this, [] { ShowHelpContext(kFindHelpContext); });
    SetHelpContext(*this, kFindHelpContext);

    edits_->UtcOffset = UtcOffset();
    edits_->SetJulianDate(JulianDateNow());
}

void TFormGoto::BuildKeyboard(QWidget* parent) {
    auto* grid = new QGridLayout(parent);
    grid->setSpacing(1);
    grid->setContentsMargins(0, 0, 0, 0);
    const QString rows[3] = {"1234567890+/", "ABCDEFGHIJKLM", "NOPQRSTUVWXYZ"};
    auto addKey = [this, parent, grid](const QString& caption, bool signKey, int row, int column, int span) {
        auto* key = new QPushButton(caption == "" ? QString() : caption, parent);
        key->setObjectName("Key" + (caption.isEmpty() ? QString("Space") : caption == "<" ? QString("Back") : caption));
        key->setProperty("tag", signKey ? 1 : 0);
        key->setFocusPolicy(Qt::NoFocus);
        key->setMinimumWidth(24);
        grid->addWidget(key, row, column, 1, span);
        connect(key, &QPushButton::clicked, this, [this, caption, signKey] { KeyboardClick(caption, signKey); });
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < rows[r].size(); ++c) addKey(rows[r].mid(c, 1), r == 0, r, c, 1);
    addKey("<", false, 0, 12, 1);
    addKey("", false, 3, 3, 6);
}

QLabel* TFormGoto::Label(const char* name) const { return findChild<QLabel*>(name); }
QPushButton* TFormGoto::Button(const char* name) const { return findChild<QPushButton*>(name); }

double TFormGoto::GetJulianDate() const { return edits_->GetJulianDate(); }

void TFormGoto::KeyboardClick(const QString& caption, bool signKey) {
    if (!isActiveWindow()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus == Button("ButCoordImage") || focus == Button("ButMPC") || focus == Button("ButHe") ||
        focus == edits_->ButMPTime() || edits_->HasEditFocus())
        find_->setFocus();
    // The combo box holds the focus for its line edit.
    if ((find_->hasFocus() || find_->lineEdit()->hasFocus()) && signKey) {
        const QString text = find_->currentText();
        if (text == "N" || text == "M" || text == "I" || text == "U") SendKeyName("SPACE");
    }
    SendKeyName(caption == "<" ? "BACKSPACE" : caption.isEmpty() ? "SPACE" : caption.toStdString());
}

void TFormGoto::ResolveObject() {
    found_ = ::ResolveObject(find_->currentText().toStdString(), GetJulianDate(), MinorPlanets());
    if (found_.MinorPlanet >= 0) {
        LastFoundDesignation() = MinorPlanets().DesignationText(found_.MinorPlanet);
        Label("LabKindExtra")->setText(Q(found_.LongName));
    }
    Label("LabKindExtra")->setVisible(found_.MinorPlanet >= 0);
    const std::array<std::string, 6> texts = ResultTexts(found_);
    for (int i = 0; i < 6; ++i)
        Label(i < 3 ? ("LabRa" + std::to_string(i % 3 + 1)).c_str() : ("LabDe" + std::to_string(i % 3 + 1)).c_str())
            ->setText(Q(texts[i]));
    Label("LabKind")->setText(Q(found_.Kind));
    Button("ButOK")->setEnabled(found_.Found);
}

void TFormGoto::UpdateImageButtons() {
    edits_->UpdateImageButton();
    double ra = 0, dec = 0;
    const TVelmoDocument* document = ActiveDocument();
    Button("ButCoordImage")->setEnabled(document != nullptr && document->GetCenterCoordinates(ra, dec));
}

void TFormGoto::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    find_->setFocus();
    ResolveObject();
    UpdateImageButtons();
    loadedFiles_ = false;
    const bool empty = MinorPlanets().Count() == 0;
    Button("ButMPC")->setEnabled(empty);
    Button("ButMPC")->setVisible(empty);
}

void TFormGoto::OpenOrbitFiles() {
    TFileDialogs* files = DocumentServices().Files;
    std::string path;
    if (files == nullptr ||
        !files->ExecuteOpen("", "Orbital elements  MPCORB.DAT CometEls.txt|*.DAT;*.dat;*.txt|All files  *.*|*.*",
                            Options().Atlas.MPCOrbDir, path) ||
        !LoadChosenOrbitFileOrWarn(MinorPlanets(), path))
        return;
    Options().Atlas.MPCOrbDir = path.substr(0, path.find_last_of('/') + 1);
    UpdateImageButtons();
    ResolveObject();
    Button("ButMPC")->setEnabled(false);
    loadedFiles_ = true;
}

void TFormGoto::ShowCalendar() {
    edits_->ShowDateInCalendar();
    calendarGroup_->show();
    calendarGroup_->raise();
}

void TFormGoto::Confirm() {
    std::array<std::string, 4> finds;
    const std::array<std::string*, 4> remembered = RememberedFinds();
    for (int i = 0; i < 4; ++i) finds[i] = *remembered[i];
    finds = RememberFind(find_->currentText().toStdString(), finds);
    const QString text = find_->currentText();
    const QSignalBlocker blocker(find_);
    find_->clear();
    for (int i = 0; i < 4; ++i) {
        *remembered[i] = finds[i];
        find_->addItem(Q(finds[i]));
    }
    find_->setCurrentIndex(0);
    find_->setEditText(text);
    accept();
}

void TFormGoto::RecomputeMinorPlanets() {
    QElapsedTimer timer;
    timer.start();
    MinorPlanets().CalculateAll();
    setWindowTitle(QString::number(timer.elapsed()) + " ms");
}

bool TFormGoto::eventFilter(QObject* watched, QEvent* event) {
    if (watched == findLabel_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->modifiers().testFlags(Qt::ShiftModifier | Qt::ControlModifier)) RecomputeMinorPlanets();
    }
    return QDialog::eventFilter(watched, event);
}

TFormGoto* FindDialog() { return FindDialogSlot().data(); }

int ShowFindDialog(QWidget* owner, double utcOffset, double jd) {
    if (FindDialogSlot().isNull()) FindDialogSlot() = new TFormGoto(owner);
    TFormGoto& dialog = *FindDialogSlot();
    if (jd != 0) {
        dialog.Edits().UtcOffset = utcOffset;
        dialog.Edits().SetJulianDate(jd);
    }
    if (owner != nullptr) dialog.move(owner->geometry().center() - dialog.rect().center());
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}
