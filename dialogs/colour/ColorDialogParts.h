#pragma once
// What the colour dialogs share in their windows: the preview panel with its keys, wheel, zoom and
// drag tools (demosaic and trichromy), and the three coefficient edits of a method with their
// "User defined" switching and colours.
#include "core/ImaColor.h"
#include "core/LibAutosave.h"
#include "core/LibBitmap.h"
#include "dialogs/colour/ColorSynthRules.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QComboBox;
class QPushButton;
class TDragger;
class TImaPanel;
class TNumEdit;

// The preview image of a dialog, rendered into its bitmap and shown in the panel. PageUp and
// PageDown (and the wheel) step its display, keypad + and - zoom; such a key is swallowed when a
// numeric edit has the focus (the wheel then does nothing); "+" and "-" are never typed into the
// dialog's numeric edits. The right button pans, the middle one zooms, a left click focuses OK.
class TColorPreview : public QObject {
public:
    TColorPreview(QWidget& dialog, TImaPanel& panel, QWidget& okButton);
    ~TColorPreview() override;

    TQImage& Image() { return image_; }
    const TBitmap& Bitmap() const { return bitmap_; }
    // The image (and bitmap) of that size and kind, kept when it already is.
    void Resize(int width, int height, bool colour);
    // Renders the image and repaints the panel at its present zoom.
    void Render();
    // Fills the image with 0 and paints it.
    void Clear();
    // Back to 16 x 16 when the dialog closes; the display is kept.
    void Shrink();
    TImaPanel& Panel() { return panel_; }
    // Watches the numeric edits of the dialog for "+" and "-" (call once its edits exist).
    void WatchEdits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool EditHasFocus() const;
    void StepDisplay(bool pageUp, bool shiftHeld);

    QWidget& dialog_;
    TImaPanel& panel_;
    QWidget& ok_;
    TQImage image_;
    TBitmap bitmap_;
    std::unique_ptr<TDragger> dragger_;
};

// A method chooser and its three edits. Typing into an edit switches the method to "User
// defined" and remembers the three values; choosing "User defined" puts them back when none of
// the edits has the focus. The edits are dark blue while the method is "User defined".
class TCoefficientEdits : public QObject {
public:
    TCoefficientEdits(QObject* parent, std::array<TNumEdit*, 3> edits, int userMethod,
                      std::array<double, 3> remembered, std::function<int()> method,
                      std::function<void(int)> setMethod);

    // After a user change (typed value, chosen method): the dialog previews.
    std::function<void()> OnChange;
    // The user chose a method (Choose: that one, as the user does).
    void MethodChosen();
    void Choose(int method) {
        setMethod_(method);
        MethodChosen();
    }
    // The values the computation used, shown unless the method is "User defined".
    void ShowUsed(const std::array<double, 3>& values);
    std::array<double, 3> Values() const;
    // The edits' present values shown as the computed ones are (three decimals).
    void RoundShownValues();
    bool IsUser() const { return rules_.IsUser(method_()); }
    const std::array<double, 3>& Remembered() const { return rules_.Remembered(); }
    void RefreshColours();
    void SetEnabled(bool enabled);

private:
    void Typed();

    std::array<TNumEdit*, 3> edits_;
    TUserDefinedValues rules_;
    std::function<int()> method_;
    std::function<void(int)> setMethod_;
};

// The remembered user values of an options group (demosaic or trichromy), and the edits' values
// stored back into it for the methods that are "User defined".
template <class TOptions> std::array<double, 3> UserMultipliers(const TOptions& options) {
    return {options.UserMulR, options.UserMulG, options.UserMulB};
}
template <class TOptions> std::array<double, 3> UserBiases(const TOptions& options) {
    return {options.UserBiasR, options.UserBiasG, options.UserBiasB};
}
template <class TOptions>
void StoreUserValues(TOptions& options, const TCoefficientEdits& mul, const TCoefficientEdits& bias) {
    if (mul.IsUser()) {
        const std::array<double, 3> values = mul.Values();
        options.UserMulR = values[0];
        options.UserMulG = values[1];
        options.UserMulB = values[2];
    }
    if (bias.IsUser()) {
        const std::array<double, 3> values = bias.Values();
        options.UserBiasR = values[0];
        options.UserBiasG = values[1];
        options.UserBiasB = values[2];
    }
}

// Multiplier edits (0..1000, three decimals) and bias edits (0..1e15, step 10) of the colour dialogs,
// each wide enough for its largest usual value.
void SetupMultiplierEdit(TNumEdit& edit, double value);
void SetupBiasEdit(TNumEdit& edit, double value);
// The six values of the two edit groups as the engine's record.
TWhiteBalanceData CoefficientsOf(const TCoefficientEdits& mul, const TCoefficientEdits& bias);
// The "White balance" group of the demosaic and trichromy dialogs: the two method lists (tagged
// CBWBAlgorithm and CBBiasAlgorithm) over the six tagged edits "RGB" multipliers and biases.
struct TBalanceControls {
    QWidget* Group = nullptr;
    QComboBox* MulMethod = nullptr;
    QComboBox* BiasMethod = nullptr;
    std::array<TNumEdit*, 3> Mul{};
    std::array<TNumEdit*, 3> Bias{};
    TCoefficientEdits* MulEdits = nullptr;
    TCoefficientEdits* BiasEdits = nullptr;
};
TBalanceControls BalanceGroup(QWidget* parent, const std::array<const char*, 3>& mulNames, int mulMethod,
                              int biasMethod, double bias);
// Once the tagged values are back: the "User defined" switching with these remembered values;
// changed follows every user change.
void BindBalance(TBalanceControls& controls, QObject* owner, const std::array<double, 3>& userMul,
                 const std::array<double, 3>& userBias, const std::function<void()>& changed);

// The preview panel "ImPanel" below the dialog's controls and the OK, Cancel and Help row.
struct TPreviewRow {
    TImaPanel* Panel = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};
TPreviewRow AddPreviewRow(QWidget& dialog, QBoxLayout& column, int helpTopic);

// The white-balance and bias method lists of the demosaic and trichromy dialogs.
QStringList WhiteBalanceMethodNames();
QStringList BiasMethodNames();
// A tagged control of that name (its value kept from one run to the next).
template <class T> T* Tagged(T* widget, const char* name) {
    widget->setObjectName(name);
    widget->setProperty("tag", kAutosaveTag);
    return widget;
}
// A tagged whole-number edit.
TNumEdit* IntegerEdit(QWidget* parent, const char* name, double lower, double upper, double step, double value);
// Centres the dialog on the owner, when there is one.
void CentreOn(QWidget& dialog, const QWidget* owner);

// A grid of plain coloured cells (the pattern grids of the demosaic dialogs).
class TLevelGrid : public QWidget {
public:
    TLevelGrid(QWidget* parent, int columns, int rows);
    void SetCell(int row, int column, const QColor& colour);
    QColor Cell(int row, int column) const { return cells_[row * columns_ + column]; }
    // Every cell one colour.
    void Fill(const QColor& colour);
    // Cell (row, column) shows measured level PatternLevelIndex(row, column) as a grey; without a
    // measurement (first level below 0) every cell is the empty colour.
    void ShowLevels(const int* levels, int count, const QColor& empty);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int columns_;
    int rows_;
    std::vector<QColor> cells_;
};
