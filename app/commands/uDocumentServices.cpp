/*
 * Connects the document and dialog layers to the program's real windows. TDocumentServicesInstall
 * puts its service objects and factories into the shared tables, and its destructor puts the
 * earlier entries back. In between, a request goes from the table to a service here, which fills a
 * program form, runs it and copies the answer out. The asking services share one rule: a missing
 * form or a cancelled dialog gives false, and the caller's values stay as they were.
 */
#include "app/commands/uDocumentServices.h"

#include "app/smalldialogs/fAsk.h"
#include "app/smalldialogs/fDataMod.h"
#include "app/mainwindow/fMain.h"
#include "app/smalldialogs/fPrint.h"
#include "app/smalldialogs/fSelect.h"
#include "app/commands/uFileCommands.h"
#include "app/uProgramForms.h"
#include "dialogs/filters/fConvolution.h"
#include "dialogs/filters/fDeconv.h"
#include "dialogs/measure/fFindStars.h"
#include "views/PagePrinting.h"
#include "views/VelmoDocument.h"
#include "views/fEdPixel.h"
#include "views/controls/BiSpin.h"
#include "views/controls/QtText.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>



void TMainWindowServices::AddWindowMenuItem(TVelmoDocument& document) { main_.AddWindowMenuItem(&document); }

void TMainWindowServices::RemoveWindowMenuItem(TVelmoDocument& document) { main_.RemoveWindowMenuItem(&document); }

void TMainWindowServices::UpdateWindowMenuItem(TVelmoDocument& document) { main_.UpdateWindowMenuItem(&document); }

void TMainWindowServices::GetClientSize(int& width, int& height) const { main_.GetClientSize(width, height); }

void TMainWindowServices::PlaceToneArrows(const TVelmoDocument& document) {
    // A local copy that ends with this call, so the main window must not keep the pointer.
    const TToneLevels levels = ToneLevelsOf(document);
    main_.PlaceToneArrows(&levels);
}

void TMainWindowServices::DrawToneBar() { main_.DrawToneBar(); }

void TMainWindowServices::UpdateDocumentMenus(TVelmoDocument* document) { main_.UpdateDocumentMenus(document); }

void TMainWindowServices::UpdatePasteItems() { main_.UpdatePasteItems(); }

void TMainWindowServices::UpdateMacroCaptions() { main_.UpdateMacroCaptions(); }

void TMainWindowServices::ShowStatusMessage(const std::string& text, int kind, bool sticky) {
    main_.ShowStatusMessage(Q(text), kind, sticky);
}

void TMainWindowServices::ClickMenuItem(const std::string& objectName) {
    // An unknown name or a disabled item is passed over silently.
    if (QAction* item = main_.Item(Q(objectName)); item != nullptr && item->isEnabled()) item->trigger();
}

bool TMainWindowServices::IsMenuItemEnabled(const std::string& objectName) const {
    const QAction* item = main_.Item(Q(objectName));
    return item != nullptr && item->isEnabled();
}

bool TAskDialogServices::AskNumber(const std::string& caption, const std::string& unit, TAskField& field,
                                   bool recall) {
    TAsk1f* ask = ProgramForms().Ask1f();
    if (ask == nullptr) return false;
    // The upper limit goes before the lower one; both are numbers, so swapping them would still
    // compile.
    ask->Prepare(caption, unit, recall, field.Fractions, field.Step, field.Value, field.Upper, field.Lower);
    if (ask->exec() != QDialog::Accepted) return false;
    // The field's own flag decides which reading of the box is used, the fractional or the whole
    // one.
    field.Value = field.Fractions ? ask->Value() : ask->IntValue();
    return true;
}

bool TAskDialogServices::AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second,
                                       bool recall) {
    TAsk2f* ask = ProgramForms().Ask2f();
    if (ask == nullptr) return false;
    // The recall flag stands between the two fraction flags, and each field again gives step,
    // value, upper, lower.
    ask->Prepare(caption, first.Fractions, recall, second.Fractions, first.Step, first.Value, first.Upper, first.Lower,
                 second.Step, second.Value, second.Upper, second.Lower);
    if (ask->exec() != QDialog::Accepted) return false;
    first.Value = first.Fractions ? ask->Value1() : ask->IntValue1();
    second.Value = second.Fractions ? ask->Value2() : ask->IntValue2();
    return true;
}

bool TAskDialogServices::AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& fields) {
    TAsk3f* ask = ProgramForms().Ask3f();
    if (ask == nullptr) return false;
    // An empty caption keeps the title the form already has.
    if (!caption.empty()) ask->setWindowTitle(Q(caption));
    // Here the lower limit comes before the upper one, unlike in the Prepare calls above.
    auto field = [](const TAskField& f) { return TAsk3Field{f.Value, f.Lower, f.Upper, f.Step}; };
    ask->SetFields(field(fields[0]), field(fields[1]), field(fields[2]));
    TNumEdit* edits[] = {ask->Ed1(), ask->Ed2(), ask->Ed3()};
    // Set on each call, since the form may still carry the number style of an earlier question.
    for (int i = 0; i < 3; ++i) edits[i]->SetAlwaysInteger(!fields[i].Fractions);
    if (ask->exec() != QDialog::Accepted) return false;
    // Read back after acceptance, so a cancelled dialog changes none of the three.
    for (int i = 0; i < 3; ++i) fields[i].Value = edits[i]->GetValue();
    return true;
}

bool TAskDialogServices::AskText(const std::string& caption, std::string& text, bool recall) {
    TAskStr* ask = ProgramForms().AskStr();
    if (ask == nullptr) return false;
    ask->Ed1()->setText(Q(text));
    ask->Prepare(caption, recall);
    if (ask->exec() != QDialog::Accepted) return false;
    text = ask->Text();
    return true;
}

TVelmoDocument* TAskDialogServices::SelectImage(TVelmoDocument* current, const std::string& caption) {
    // Null stands for a cancelled dialog as well as for no document; ChooseImage tells the two
    // apart.
    TVelmoDocument* chosen = nullptr;
    ChooseImage(current, caption, chosen);
    return chosen;
}

bool TAskDialogServices::ChooseImage(TVelmoDocument* current, const std::string& caption, TVelmoDocument*& chosen) {
    // Cleared first, so a caller that ignores the result does not go on with an old pointer.
    chosen = nullptr;
    TFormSelect* select = ProgramForms().Select();
    if (select == nullptr || select->SelectImage(current, caption) != QDialog::Accepted) return false;
    chosen = select->SelectedDocument();
    return true;
}

bool TFileDialogServices::ExecuteOpen(const std::string& defaultExtension, const std::string& filter,
                                      const std::string& initialFolder, std::string& fileName) {
    TDMFile* files = ProgramForms().DMFile;
    // The order is extension, filter, folder, while the save dialog below takes name, extension,
    // folder, filter. All are strings, so the compiler would not notice a mix-up.
    if (files == nullptr || !files->ExecuteOpen(Q(defaultExtension), Q(filter), Q(initialFolder))) return false;
    fileName = files->OpenFileName().toStdString();
    return true;
}

bool TFileDialogServices::ExecuteSave(const std::string& proposedName, const std::string& defaultExtension,
                                      const std::string& initialFolder, const std::string& filter,
                                      std::string& fileName) {
    TDMFile* files = ProgramForms().DMFile;
    if (files == nullptr || !files->ExecuteSave(Q(proposedName), Q(defaultExtension), Q(initialFolder), Q(filter)))
        return false;
    fileName = files->SaveFileName().toStdString();
    return true;
}

bool TChooserDialogServices::ChooseFolder(const std::string& title, const std::string& startFolder,
                                          std::string& folder) {
    // The active window becomes the parent, so the dialog opens over the window in use.
    const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), Q(title), Q(startFolder));
    // Qt returns an empty text when the user cancels; the caller's folder is then untouched.
    if (chosen.isEmpty()) return false;
    folder = chosen.toStdString();
    return true;
}

bool TChooserDialogServices::ChooseColour(uint32_t initial, uint32_t& colour) {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(initial & 0xFFFFFF), QApplication::activeWindow());
    if (!chosen.isValid()) return false;
    // rgb() sets the top byte to full opacity, which the mask removes: 0xFFFF8000 becomes
    // 0xFF8000.
    colour = chosen.rgb() & 0xFFFFFF;
    return true;
}

bool TPrintServices::PrintBitmap(const std::string& title, const TBitmap& bitmap) {
    TFormPrint* print = ProgramForms().Print();
    if (print == nullptr) return false;
    // A bare bitmap belongs to no document, so the form's document is emptied before it runs.
    print->Document = nullptr;
    print->EdTit()->setText(Q(title));
    return print->ExecuteAndPrint(bitmap);
}

bool TPrintServices::PrintPage(const std::string& title,
                               const std::function<void(QPainter& page, int width, int height)>& paint) {
    TFormPrinter* printer = ProgramForms().Printer();
    if (printer == nullptr || printer->exec() != QDialog::Accepted) return false;
    // Made after the user has accepted the printer dialog, and kept alive until paint has finished
    // with its canvas.
    TPrintJob job(title);
    if (!job.Active()) return false;
    // The printable area in device pixels at the printer's resolution: 8 inches at 300 dpi give
    // the painter a width of 2400.
    const QRect page = ProgramPrinter().pageLayout().paintRectPixels(ProgramPrinter().resolution());
    paint(job.Canvas(), page.width(), page.height());
    return true;
}

bool TSaveCommandServices::SaveImageFile(const std::string& fileName, bool data, TVelmoDocument& document,
                                         bool addToRecent, bool sixteenBit) {
    // The leading :: reaches the free function; plain lookup would stop at this member of the same
    // name.
    return ::SaveImageFile(fileName, data, &document, addToRecent, sixteenBit);
}

bool TSaveCommandServices::SaveWithDialog(bool data, TVelmoDocument& document) {
    return ::SaveWithDialog(data ? TSaveKind::Data : TSaveKind::View, &document);
}

// Exchanges each table entry for its own and remembers the old one. The lambdas and the services
// hold a reference to the main form, which must therefore outlive this object.
TDocumentServicesInstall::TDocumentServicesInstall(TMainForm& main) : mainWindow_(main) {
    // Without the link (after this goes) ActiveDocument finds none, so the source may outlive it.
    main.DocumentSource = [] { return ActiveDocument(); };
    TDocumentServices& services = DocumentServices();
    previousMainWindow_ = std::exchange(services.MainWindow, &mainWindow_);
    previousAsk_ = std::exchange(services.Ask, &ask_);
    previousFiles_ = std::exchange(services.Files, &files_);
    previousPrinting_ = std::exchange(services.Printing, &printing_);
    // Set without keeping the former function; the destructor leaves this entry empty.
    PagePrinter() = [](const std::string& title, const TPagePrint& print) {
        TFormPrinter* printer = ProgramForms().Printer();
        if (printer == nullptr || printer->exec() != QDialog::Accepted) return false;
        // Set before printing starts, so the print job carries this title.
        ProgramPrinter().setDocName(QString::fromStdString(title));
        return print(ProgramPrinter());
    };
    previousChoosers_ = std::exchange(services.Choosers, &choosers_);
    previousSaving_ = std::exchange(services.Saving, &saving_);
    previousFindStarsDialog_ = std::exchange(services.FindStarsDialog, [] { return FormFindStars(); });
    TDialogServices& dialogs = DialogServices();
    // Each request makes a new dialog. The main form is its Qt parent, but the caller owns it;
    // deleting it earlier also takes it off the parent's list.
    previousKernelDialog_ = std::exchange(
        dialogs.Kernel, [&main]() -> std::unique_ptr<TKernelDialog> { return std::make_unique<TFormConvolution>(&main); });
    previousDeconvolutionDialog_ = std::exchange(dialogs.Deconvolution, [&main]() -> std::unique_ptr<TDeconvolutionDialog> {
        return std::make_unique<TFormDeconv>(&main);
    });
    // What the caller owns is a thin wrapper: destroying it leaves the shared pixel editor and its
    // state in place.
    previousPixelEditor_ = std::exchange(dialogs.PixelEditor, []() -> std::unique_ptr<TPixelEditorDialog> {
        return std::make_unique<TKeptPixelEditor>();
    });
    previousEnableMenuBar_ = std::exchange(services.EnableMenuBar, [&main](bool enabled) {
        if (QMenuBar* bar = main.menuBar()) bar->setEnabled(enabled);
    });
}

bool TKeptPixelEditor::Execute(TVelmoDocument& document, int x, int y) {
    return ShowPixelEditor(document, x, y) == QDialog::Accepted;
}

// Asks the shared editor, so the answer concerns its present state and not this wrapper's own
// call.
bool TKeptPixelEditor::PixelsChanged() const { return PixelEditor().HasChanges(); }

// Runs before the service members are destroyed, so the tables no longer point at them when they
// go. Nested installs must end in reverse order, or an entry of one already gone would be put
// back.
TDocumentServicesInstall::~TDocumentServicesInstall() {
    TDocumentServices& services = DocumentServices();
    services.MainWindow = previousMainWindow_;
    services.Ask = previousAsk_;
    services.Files = previousFiles_;
    services.Printing = previousPrinting_;
    PagePrinter() = nullptr;
    services.Choosers = previousChoosers_;
    services.Saving = previousSaving_;
    services.FindStarsDialog = std::move(previousFindStarsDialog_);
    DialogServices().Kernel = std::move(previousKernelDialog_);
    DialogServices().Deconvolution = std::move(previousDeconvolutionDialog_);
    DialogServices().PixelEditor = std::move(previousPixelEditor_);
    services.EnableMenuBar = std::move(previousEnableMenuBar_);
}
