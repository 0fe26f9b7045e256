#include "dialogs/measure/fAstrom.h"

#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "core/LibUiHooks.h"
#include "dialogs/DialogParts.h"
#include "dialogs/measure/ReductionRules.h"
#include "dialogs/measure/SolutionFile.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"
#include "views/controls/FCLang.h"
#include "views/controls/HelpKey.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
constexpr const char* kTitle = "Velmorix astrometric file";
constexpr const char* kOpenFilter = "Astrometric polynomials  *.apo|*.apo|All files  *.*|*.*";
constexpr const char* kSaveFilter = "Astrometric polynomials  *.apo|*.apo|All files   *.*|*.*";
constexpr int kAstromHelpTopic = 420;

QPlainTextEdit* NewMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setReadOnly(true);
    return memo;
}
} // namespace

TFormAstrom::TFormAstrom(QWidget* parent)
    : QDialog(parent), gbsta_(new QGroupBox(this)), label1_(new QLabel(gbsta_)), label2_(new QLabel(gbsta_)),
      memoOC_(NewMemo(gbsta_, "MemoOC")), memoPol_(NewMemo(this, "MemoPol")),
      edoc_(NewNumberEdit(gbsta_, "edoc", 0, 1000, 0.05, 0.75)),
      edcx_(NewNumberEdit(this, "edcx", -10, 10, 0.1, 0.5)),
      edcy_(NewNumberEdit(this, "edcy", -10, 10, 0.1, 0.5)),
      edx_(NewNumberEdit(this, "edx", -19999, 19999, 1, 0)),
      edy_(NewNumberEdit(this, "edy", -9999, 9999, 1, 0)),
      edra_(NewNumberEdit(this, "edra", 0, 359.999995, 0.01, 0)),
      edde_(NewNumberEdit(this, "edde", -90, 90, 0.01, 0)), butOk_(new QPushButton("OK", this)),
      butCancel_(new QPushButton("Cancel", this)) {
    setObjectName("FormAstrom");
    setWindowTitle("Astrometry");
    edde_->SetAlwaysSign(true);
    label1_->setObjectName("Label1");
    label2_->setObjectName("Label2");
    gbsta_->setObjectName("gbsta");
    butOk_->setObjectName("ButOk");
    butCancel_->setObjectName("ButCancel");

    auto* stars = new QVBoxLayout(gbsta_);
    stars->addWidget(label1_);
    stars->addWidget(label2_);
    stars->addWidget(new QLabel("O-C", gbsta_));
    stars->addWidget(memoOC_);
    auto* limit = new QFormLayout;
    limit->addRow("Max :", edoc_);
    stars->addLayout(limit);

    auto* centre = new QGroupBox("Center plate", this);
    auto* centreForm = new QFormLayout(centre);
    centreForm->addRow("X", edcx_);
    centreForm->addRow("Y", edcy_);
    auto* converter = new QGroupBox(" X , Y  <>  RA , DEC ", this);
    auto* converterGrid = new QGridLayout(converter);
    converterGrid->addWidget(edx_, 0, 0);
    converterGrid->addWidget(edy_, 0, 1);
    converterGrid->addWidget(edra_, 1, 0);
    converterGrid->addWidget(edde_, 1, 1);
    auto* polynomial = new QGroupBox("Polynomial", this);
    auto* polynomialBox = new QVBoxLayout(polynomial);
    polynomialBox->addWidget(memoPol_);
    auto* files = new QHBoxLayout;
    auto* butOpen = new QPushButton(this);
    butOpen->setObjectName("ButOpen");
    butOpen->setToolTip("Open");
    butOpen->setText("Open");
    auto* butSave = new QPushButton(this);
    butSave->setObjectName("ButSave");
    butSave->setToolTip("Save");
    butSave->setText("Save");
    files->addWidget(butOpen);
    files->addWidget(butSave);
    polynomialBox->addLayout(files);

    auto* buttons = new QHBoxLayout;
    auto* butHelp = new QPushButton("Help", this);
    butHelp->setObjectName("ButHelp");
    buttons->addStretch();
    buttons->addWidget(butOk_);
    buttons->addWidget(butCancel_);
    buttons->addWidget(butHelp);
    auto* right = new QVBoxLayout;
    right->addWidget(centre);
    right->addWidget(converter);
    right->addWidget(polynomial);
    auto* columns = new QHBoxLayout;
    columns->addWidget(gbsta_);
    columns->addLayout(right);
    auto* all = new QVBoxLayout(this);
    all->addLayout(columns);
    all->addLayout(buttons);

    connect(edoc_, &QLineEdit::textChanged, this, [this] {
        if (ready_ && edoc_->hasFocus()) Reduce();
    });
    for (TNumEdit* edit : {edx_, edy_}) connect(edit, &QLineEdit::textChanged, this, [this] { ConvertPixelToSky(false); });
    for (TNumEdit* edit : {edra_, edde_})
        connect(edit, &QLineEdit::textChanged, this, [this] { ConvertSkyToPixel(false); });
    connect(butOpen, &QPushButton::clicked, this, &TFormAstrom::butopClick);
    connect(butSave, &QPushButton::clicked, this, &TFormAstrom::butsaClick);
    connect(butOk_, &QPushButton::clicked, this, &TFormAstrom::ButOkClick);
    connect(butCancel_, &QPushButton::clicked, this, &TFormAstrom::ButCancelClick);
    connect(butHelp, &QPushButton::clicked, this, [] { ShowHelpContext(kAstromHelpTopic); });
    SetHelpContext(*this, kAstromHelpTopic);
    TFCLang(this).Translate();
}

int TFormAstrom::ReferenceCount() const { return document_ == nullptr ? 0 : document_->Stars().CountAstrometric(); }

void TFormAstrom::LoadDocument(TVelmoDocument& document) {
    ready_ = false;
    document_ = &document;
    document.Stars().CopyTo(backup_);
    astrometryAtLoad_ = document.HasAstrometry();
    std::copy(std::begin(document.Image().Solution), std::end(document.Image().Solution), solutionAtLoad_);
    gbsta_->setTitle(QString::fromStdString(document.NumberedName()));
    label1_->setText(StarCountText("Total stars", document.Stars().Count()));
    label2_->setText(StarCountText("Reference stars", ReferenceCount()));
    ApplyEnableRule();
    memoOC_->clear();
    memoPol_->clear();
    FillMemoPol();
    for (TNumEdit* edit : {edx_, edy_, edra_, edde_}) edit->SetValue(0);
    ready_ = true;
    Reduce();
}

void TFormAstrom::Reduce() {
    if (document_ == nullptr || backup_.CountAstrometric() < 3) return;
    TVelmoDocument& document = *document_;
    memoPol_->clear();
    memoOC_->clear();
    if (!ReduceAstrometry(document.Stars(), backup_, document.Image(), edoc_->GetValue(),
                          edcx_->GetValue() * document.Width(), edcy_->GetValue() * document.Height())) {
        ShowErrorMessage("Error", TranslateString("Error: no solutions"));
        return;
    }
    label2_->setText(StarCountText("Reference stars", ReferenceCount()));
    document.RedrawView();
    ApplyEnableRule();
    RefreshStarWindow(document);
    FillMemoOC();
    FillMemoPol();
    CentreConverter();
}

void TFormAstrom::CentreConverter() {
    if (edx_->GetValue() == 0 && edy_->GetValue() == 0) {
        edx_->SetValue(document_->Width() / 2);
        edy_->SetValue(document_->Height() / 2);
    }
    ConvertPixelToSky(true);
}

void TFormAstrom::ApplyEnableRule() {
    edoc_->setEnabled(ReferenceCount() >= 3);
    butOk_->setEnabled(edoc_->isEnabled());
    const bool solved = document_ != nullptr && document_->HasAstrometry();
    for (TNumEdit* edit : {edx_, edy_, edra_, edde_}) SetEditColour(*edit, solved);
}

void TFormAstrom::FillMemoPol() {
    if (document_ != nullptr && document_->HasAstrometry())
        memoPol_->setPlainText(QString::fromStdString(SolutionLines(document_->Image())));
}

void TFormAstrom::FillMemoOC() {
    std::vector<double> residuals;
    const TStarList& stars = document_->Stars();
    for (int i = 0; i < stars.Count(); ++i)
        if (stars[i].FlagA) residuals.push_back(stars[i].EPos);
    memoOC_->setPlainText(QString::fromStdString(ResidualLines(std::move(residuals))));
}

void TFormAstrom::ConvertPixelToSky(bool forced) {
    if (!ready_ || document_ == nullptr || !document_->HasAstrometry()) return;
    if (!forced && !edx_->hasFocus() && !edy_->hasFocus()) return;
    if (edx_->text().isEmpty() || edy_->text().isEmpty()) return;
    double ra = 0, dec = 0;
    document_->Image().PixelToSky(edx_->GetValue(), edy_->GetValue(), ra, dec);
    edra_->setText(QString::fromStdString(FormatFixed(ra, 6)));
    edde_->setText(QString::fromStdString((dec >= 0 ? "+" : "") + FormatFixed(dec, 6)));
}

void TFormAstrom::ConvertSkyToPixel(bool forced) {
    if (!ready_ || document_ == nullptr || !document_->HasAstrometry()) return;
    if (!forced && !edra_->hasFocus() && !edde_->hasFocus()) return;
    if (edra_->text().isEmpty() || edde_->text().isEmpty()) return;
    double x = 0, y = 0;
    document_->Image().SkyToPixel(edra_->GetValue(), edde_->GetValue(), x, y);
    edx_->setText(QString::fromStdString(FormatFixed(x, 2)));
    edy_->setText(QString::fromStdString(FormatFixed(y, 2)));
}

void TFormAstrom::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (ReferenceCount() >= 3 || document_ == nullptr) return;
    butCancel_->setFocus();
    if (document_->HasAstrometry() && edx_->GetValue() == 0 && edy_->GetValue() == 0) CentreConverter();
}

void TFormAstrom::butopClick() {
    TFileDialogs* files = DocumentServices().Files;
    std::string fileName;
    if (document_ == nullptr || files == nullptr || !files->ExecuteOpen("apo", kOpenFilter, "", fileName)) return;
    double solution[8] = {};
    if (!ReadSolutionFile(fileName, solution)) {
        ShowErrorMessage(TranslateString("Error"), TranslateString("Incompatible file format") + "\r" + fileName);
        return;
    }
    TQImage& image = document_->Image();
    image.AstroValid = true;
    std::copy(std::begin(solution), std::end(solution), image.Solution);
    document_->SetAstrometryAllowed(true);
    ApplyEnableRule();
    butOk_->setEnabled(true);
    FillMemoPol();
    document_->RedrawView();
}

void TFormAstrom::butsaClick() {
    TFileDialogs* files = DocumentServices().Files;
    std::string fileName;
    if (document_ == nullptr || files == nullptr || !files->ExecuteSave("", "apo", "", kSaveFilter, fileName)) return;
    if (!WriteSolutionFile(fileName, kTitle, document_->Image().Solution)) ShowWriteError();
}

void TFormAstrom::ButOkClick() {
    if (document_ != nullptr) document_->SetModified(true);
    accept();
}

void TFormAstrom::ButCancelClick() {
    if (document_ != nullptr) {
        // The numbers go back with the flag: a flag restored over newer or zeroed numbers would
        // place every star wrongly.
        backup_.CopyTo(document_->Stars());
        TQImage& image = document_->Image();
        image.AstroValid = astrometryAtLoad_;
        std::copy(std::begin(solutionAtLoad_), std::end(solutionAtLoad_), image.Solution);
        document_->RedrawView();
    }
    reject();
}

void TFormAstrom::done(int result) {
    ready_ = false;
    QDialog::done(result);
}

TFormAstrom& FormAstrom() { return KeptForm<TFormAstrom>(); }

int ShowAstrometry(TVelmoDocument& document) {
    TFormAstrom& form = FormAstrom();
    form.LoadDocument(document);
    return form.exec();
}
