#pragma once
// A plain image window for the app tests: an MDI child of the main window's area that shows
// nothing, owns its document as the real one does and holds an image panel.
#include "app/mainwindow/fMain.h"
#include "app/commands/uDocumentServices.h"
#include "app/uProgramForms.h"
#include "core/LibBitmap.h"
#include "core/LibUiHooks.h"
#include "views/ImaPanel.h"
#include "views/VelmoDocument.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>
#include <string>
#include <vector>

class TFakeImageWindow : public QMdiSubWindow, public TImageView {
public:
    TFakeImageWindow() : panel_(new TImaPanel) {
        setWidget(panel_);
        setAttribute(Qt::WA_DeleteOnClose);
    }
    ~TFakeImageWindow() override {
        if (document_ == nullptr) return;
        document_->SetImageView(nullptr);
        if (document_->MainForm() != nullptr) document_->MainForm()->RemoveWindowMenuItem(*document_);
        // As the real window: a tool window the main window deletes later lets go of the document now.
        document_->CloseToolWindows();
        delete document_;
    }

    TVelmoDocument* Document() const override { return document_; }
    bool IsActiveWindow() const override { return mdiArea() != nullptr && mdiArea()->activeSubWindow() == this; }
    void BringToFront() override {
        if (mdiArea() != nullptr) mdiArea()->setActiveSubWindow(const_cast<TFakeImageWindow*>(this));
    }
    void CloseWindow() override { close(); }
    void SetDocument(TVelmoDocument* document) override { document_ = document; }
    void SetGuiDims(int zoom) override {
        zoom_ = zoom;
        panel_->SetImageSize(document_->Width(), document_->Height(), zoom);
    }
    void Release() override { deleteLater(); }
    void UpdateTitle() override {
        setWindowTitle(QString::fromStdString(document_->NumberedName()));
        if (document_->MainForm() != nullptr) document_->MainForm()->UpdateWindowMenuItem(*document_);
    }
    void UpdateTitleAsSelected() override { setWindowTitle("selected"); }
    void SetStartupPosition() override {}
    void ShowWindow() override {
        if (mdiArea() == nullptr && MainForm() != nullptr) MainForm()->Area()->addSubWindow(this);
        show();
        if (state_ == wsMinimized) showMinimized();
    }
    void SetWindowState(int state) override { state_ = state; }
    int GetWindowState() const override { return state_; }
    void RedrawFromImage() override { ++redraws; }
    void DrawView() override {}
    void DrawBmp(const TBitmap&, int, int) override {}
    void DrawNE() override {}
    void DrawAllStars() override {}
    void FlashCross(int, int) override {}
    bool NeedDeleteFlash() const override { return false; }
    void SetNeedDeleteFlash(bool) override {}
    void SetZoom(int level) override { zoom_ = level; }
    int GetZoom() const override { return zoom_; }
    int GetZoom48th() const override { return 48; }
    void FitToImageIn() override {}
    void FitToImageOut() override {}
    void FormKeyDown(int, uint32_t) override {}
    void PointOfCenter(int& x, int& y) const override { x = y = 0; }
    TBitmap* IconBitmap() override { return &bitmap_; }
    TBitmap* ViewBitmap() override { return &bitmap_; }

    int redraws = 0;

private:
    TImaPanel* panel_;
    TVelmoDocument* document_ = nullptr;
    TBitmap bitmap_;
    int zoom_ = 0;
    int state_ = wsNormal;
};

class TFakeImageWindowFactory : public TDocumentViewFactory {
public:
    TFakeImageWindowFactory() { previous_ = RegisterDocumentViewFactory(this); }
    ~TFakeImageWindowFactory() override { RegisterDocumentViewFactory(previous_); }
    TImageView* CreateImageView() override { return new TFakeImageWindow; }

private:
    TDocumentViewFactory* previous_ = nullptr;
};

// The main window with the document services over fake image windows, as the program installs
// them, and the message boxes it shows: their texts, and their captions beside them.
class TFakeWindowProgram {
public:
    void Start() {
        ResetDocumentNumbering();
        main = std::make_unique<TMainForm>(TInstanceState::First);
        services = std::make_unique<TDocumentServicesInstall>(*main);
        ProgramForms().Main = main.get();
        previousBoxes_ = SetMessageBoxHandler([this](const std::string& caption, const std::string& text, int) {
            boxes.push_back(text);
            captions.push_back(caption);
            return IDOK;
        });
    }
    void Stop() {
        SetMessageBoxHandler(previousBoxes_);
        ProgramForms() = TProgramForms();
        main.reset(); // the windows go while the services they tell still exist
        services.reset();
    }
    void ShowEnabled() {
        main->setEnabled(true);
        main->resize(800, 600);
        main->show();
    }

    TFakeImageWindowFactory factory;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TDocumentServicesInstall> services;
    std::vector<std::string> boxes, captions;

private:
    TMessageBoxHandler previousBoxes_;
};
