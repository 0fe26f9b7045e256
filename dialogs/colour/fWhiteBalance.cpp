/*
 * Recomputes the bound document from its undo image whenever a method or coefficient changes, so
 * successive previews start from the same pixels and do not add up. The radio groups hold the
 * chosen methods and two TCoefficientEdits the numbers; both lead to Preview, which writes the
 * document and then shows the coefficients used. Prepare must bind a document first, as Preview
 * does nothing without one.
 */
#include "dialogs/colour/fWhiteBalance.h"

#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "dialogs/colour/ColorDialogParts.h"
#include "dialogs/uDialogServices.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kWhiteBalanceHelpTopic = 910;

// The position in the array is the method number. With nothing checked it falls back to 0, the
// item RadioGroup checks at the start.
template <size_t N> int CheckedIndex(const std::array<QRadioButton*, N>& items) {
    for (size_t k = 0; k < N; ++k)
        if (items[k]->isChecked()) return static_cast<int>(k);
    return 0;
}

// Fills items in the order of names, which needs at least N entries. Each group box is the parent
// of its own buttons, so Qt keeps the two groups exclusive independently of each other.
template <size_t N>
QGroupBox* RadioGroup(QWidget* parent, const char* name, const QString& caption, const QStringList& names,
                      std::array<QRadioButton*, N>& items) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    auto* column = new QVBoxLayout(group);
    for (size_t k = 0; k < N; ++k) {
        items[k] = new QRadioButton(names[static_cast<int>(k)], group);
        column->addWidget(items[k]);
    }
    items[0]->setChecked(true);
    return group;
}

} // namespace

TFormWhiteBalance::TFormWhiteBalance(QWidget* parent) : QDialog(parent) {
    setObjectName("FormWhiteBalance");
    setWindowTitle("White balance");
    auto* grid = new QGridLayout(this);
    grid->addWidget(RadioGroup(this, "RGAlgorithm", "Algorithm", WhiteBalanceMethodNames(), algorithms_), 0, 0);
    grid->addWidget(RadioGroup(this, "RGBias", "Bias", BiasMethodNames(), biases_), 0, 1);
    auto* coefficients = new QGroupBox("RGB coefficients", this);
    auto* values = new QGridLayout(coefficients);
    const char* mulNames[] = {"EdR", "EdG", "EdB"};
    const char* biasNames[] = {"EdBiasR", "EdBiasG", "EdBiasB"};
    for (int k = 0; k < 3; ++k) {
        mul_[k] = new TNumEdit(coefficients);
        mul_[k]->setObjectName(mulNames[k]);
        SetupMultiplierEdit(*mul_[k], 1);
        bias_[k] = new TNumEdit(coefficients);
        bias_[k]->setObjectName(biasNames[k]);
        SetupBiasEdit(*bias_[k], 1500);
        values->addWidget(mul_[k], 0, k);
        values->addWidget(bias_[k], 1, k);
    }
    grid->addWidget(coefficients, 1, 0, 1, 2);
    auto* row = new QHBoxLayout;
    auto* compare = new QPushButton("Compare", this);
    compare->setObjectName("ButCompare");
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    row->addWidget(compare);
    row->addStretch();
    auto* help = new QPushButton("Help", this);
    help->setObjectName("ButHelp");
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    grid->addLayout(row, 2, 0, 1, 2);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpContext(kWhiteBalanceHelpTopic); });
    SetHelpContext(*this, kWhiteBalanceHelpTopic);
    connect(compare, &QPushButton::clicked, this, &TFormWhiteBalance::ButCompareClick);
    connect(ok, &QPushButton::clicked, this, &TFormWhiteBalance::ButOKClick);
    connect(cancel, &QPushButton::clicked, this, &TFormWhiteBalance::ButCancelClick);
    // clicked comes from the user and not from setChecked, so the edits below can switch a radio
    // button without starting these handlers.
    for (int k = 0; k < 6; ++k) connect(algorithms_[k], &QRadioButton::clicked, this, [this, k] { AlgorithmClick(k); });
    for (int k = 0; k < 5; ++k) connect(biases_[k], &QRadioButton::clicked, this, [this, k] { BiasClick(k); });

    // The two lambdas read and set the method through the radio buttons, so the method is stored
    // in one place only. The values 1 and 0 are neutral: (v - 0) * 1 = v.
    mulEdits_ = new TCoefficientEdits(
        this, mul_, kUserMulMethod, {1, 1, 1}, [this] { return Algorithm(); },
        [this](int m) { algorithms_[m]->setChecked(true); });
    biasEdits_ = new TCoefficientEdits(
        this, bias_, kUserBiasMethod, {0, 0, 0}, [this] { return BiasAlgorithm(); },
        [this](int m) { biases_[m]->setChecked(true); });
    // Connected before any document is bound; a change reported that early ends at the null check
    // in Preview.
    mulEdits_->OnChange = [this] { Preview(); };
    biasEdits_->OnChange = [this] { Preview(); };
    mulEdits_->RefreshColours();
    biasEdits_->RefreshColours();
    (new TFCLang(this))->Translate();
}

int TFormWhiteBalance::Algorithm() const { return CheckedIndex(algorithms_); }
int TFormWhiteBalance::BiasAlgorithm() const { return CheckedIndex(biases_); }

void TFormWhiteBalance::GetCoefficients(TWhiteBalanceData& data) const { data = CoefficientsOf(*mulEdits_, *biasEdits_); }

void TFormWhiteBalance::Prepare(TVelmoDocument& document, QWidget* owner) {
    // Bound before Preview, which would otherwise return at once.
    document_ = &document;
    CentreOn(*this, owner);
    Preview();
}

int TFormWhiteBalance::ShowWhiteBalance(TVelmoDocument& document, QWidget* owner) {
    Prepare(document, owner);
    const int result = exec();
    // The pointer is valid only for the modal loop. Clearing it keeps later changes to the
    // controls from reaching a document that may have been closed.
    document_ = nullptr;
    return result;
}

// data goes in with the coefficients from the edits and is read again after the computation for
// ShowUsed. The views are updated once the pixels are written.
void TFormWhiteBalance::Preview() {
    if (document_ == nullptr) return;
    TWhiteBalanceData data;
    GetCoefficients(data);
    WhiteBalanceImage(document_->Image(), UndoImage(), Algorithm(), BiasAlgorithm(), data);
    document_->UpdateAllViews();
    mulEdits_->ShowUsed({data.MulR, data.MulG, data.MulB});
    biasEdits_->ShowUsed({data.BiasR, data.BiasG, data.BiasB});
    // The views now show the result, so the next Compare click turns to the previous image.
    showingResult_ = true;
}

// The button is checked first, because the edits ask Algorithm() for the current method.
void TFormWhiteBalance::AlgorithmClick(int method) {
    algorithms_[method]->setChecked(true);
    mulEdits_->MethodChosen();
}

void TFormWhiteBalance::BiasClick(int method) {
    biases_[method]->setChecked(true);
    biasEdits_->MethodChosen();
}

// Alternates between the previous image and the result without computing anything: the first click
// after a preview compares, the second redraws the document.
void TFormWhiteBalance::ButCompareClick() {
    if (document_ == nullptr) return;
    if (showingResult_) document_->CompareWithPrevious();
    else document_->UpdateAllViews();
    showingResult_ = !showingResult_;
}

// The code becomes the return value of ShowWhiteBalance: 1 for OK, 2 for Cancel.
void TFormWhiteBalance::ButOKClick() { done(1); }
void TFormWhiteBalance::ButCancelClick() { done(2); }
