#pragma once
// The document layer's view of the program: the main window's hooks, the shared small dialogs,
// the shared file dialogs and the document link, installed in DocumentServices() together.
#include "app/commands/uDocumentLinkImpl.h"
#include "dialogs/uDialogServices.h"
#include "views/FilterHost.h"
#include "views/DocumentServices.h"

class TMainForm;

class TMainWindowServices : public TMainWindowHooks {
public:
    explicit TMainWindowServices(TMainForm& main) : main_(main) {}
    void AddWindowMenuItem(TVelmoDocument& document) override;
    void RemoveWindowMenuItem(TVelmoDocument& document) override;
    void UpdateWindowMenuItem(TVelmoDocument& document) override;
    void GetClientSize(int& width, int& height) const override;
    void PlaceToneArrows(const TVelmoDocument& document) override;
    void DrawToneBar() override;
    void UpdateDocumentMenus(TVelmoDocument* document) override;
    void UpdatePasteItems() override;
    void UpdateMacroCaptions() override;
    void ShowStatusMessage(const std::string& text, int kind, bool sticky) override;
    void ClickMenuItem(const std::string& objectName) override;
    bool IsMenuItemEnabled(const std::string& objectName) const override;

private:
    TMainForm& main_;
};

// Over the program's forms (TAsk1f, TAsk2f, TAsk3f, TAskStr, TFormSelect); a missing form answers
// as a cancel.
class TAskDialogServices : public TAskDialogs {
public:
    bool AskNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) override;
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool recall) override;
    bool AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& fields) override;
    bool AskText(const std::string& caption, std::string& text, bool recall) override;
    TVelmoDocument* SelectImage(TVelmoDocument* current, const std::string& caption) override;
    bool ChooseImage(TVelmoDocument* current, const std::string& caption, TVelmoDocument*& chosen) override;
};

// Over TDMFile.
class TFileDialogServices : public TFileDialogs {
public:
    bool ExecuteOpen(const std::string& defaultExtension, const std::string& filter, const std::string& initialFolder,
                     std::string& fileName) override;
    bool ExecuteSave(const std::string& proposedName, const std::string& defaultExtension,
                     const std::string& initialFolder, const std::string& filter, std::string& fileName) override;
};

// QFileDialog in folder mode and QColorDialog with custom colours.
class TChooserDialogServices : public TChooserDialogs {
public:
    bool ChooseFolder(const std::string& title, const std::string& startFolder, std::string& folder) override;
    bool ChooseColour(uint32_t initial, uint32_t& colour) override;
};

// Over TFormPrint, TFormPrinter and TPrintJob; a missing form answers as a cancel.
class TPrintServices : public TPrintService {
public:
    bool PrintBitmap(const std::string& title, const TBitmap& bitmap) override;
    bool PrintPage(const std::string& title,
                   const std::function<void(QPainter& page, int width, int height)>& paint) override;
};

// Over the save commands of app/commands/uFileCommands.h.
class TSaveCommandServices : public TSaveCommands {
public:
    bool SaveImageFile(const std::string& fileName, bool data, TVelmoDocument& document, bool addToRecent,
                       bool sixteenBit) override;
    bool SaveWithDialog(bool data, TVelmoDocument& document) override;
};

// The pixel editor window of the run behind the modal command's door.
class TKeptPixelEditor : public TPixelEditorDialog {
public:
    bool Execute(TVelmoDocument& document, int x, int y) override;
    bool PixelsChanged() const override;
};

// Installs the services, the link and the filter catalogue's host while it lives; what it replaced
// comes back afterwards.
class TDocumentServicesInstall {
public:
    explicit TDocumentServicesInstall(TMainForm& main);
    ~TDocumentServicesInstall();
    TDocumentServicesInstall(const TDocumentServicesInstall&) = delete;
    TDocumentServicesInstall& operator=(const TDocumentServicesInstall&) = delete;

private:
    TMainWindowServices mainWindow_;
    TAskDialogServices ask_;
    TFileDialogServices files_;
    TPrintServices printing_;
    TChooserDialogServices choosers_;
    TSaveCommandServices saving_;
    TViewDocumentLink link_;
    TFilterHostInstall filterHost_;
    TMainWindowHooks* previousMainWindow_;
    TAskDialogs* previousAsk_;
    TFileDialogs* previousFiles_;
    TPrintService* previousPrinting_;
    TChooserDialogs* previousChoosers_;
    TSaveCommands* previousSaving_;
    std::function<void(bool)> previousEnableMenuBar_;
    std::function<TFindStarsDialog*()> previousFindStarsDialog_;
    std::function<std::unique_ptr<TKernelDialog>()> previousKernelDialog_;
    std::function<std::unique_ptr<TDeconvolutionDialog>()> previousDeconvolutionDialog_;
    std::function<std::unique_ptr<TPixelEditorDialog>()> previousPixelEditor_;
};
