/*
 * Replaces the windows, dialogs and services around a document with objects that note their calls
 * as text in a TCallJournal. The fakes hold a reference to the journal, so it must outlive them.
 * TFakeViewFactory registers itself and hands out image windows, each of which owns its document;
 * the tool windows share one template that puts their name before each entry. Public fields such
 * as Active or Answer let a test choose what a fake replies. DocumentFixture ties this together:
 * it resets the global state, installs the main window and makes documents with windows.
 */
#pragma once
// Stand-ins for the windows and services a document talks to: each records the calls it gets,
// in one shared journal, so that a test can check what was called and in which order.
#include "core/LibBitmap.h"
#include "core/LibLang.h"
#include "core/uVelmorix.h"
#include "views/VelmoDocument.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct TCallJournal {
    std::vector<std::string> Calls;
    void Add(const std::string& call) { Calls.push_back(call); }
    // Only whole entries match, so arguments written into an entry are part of the search text:
    // "FlashCross 3 4" is not found by "FlashCross".
    int CountOf(const std::string& call) const {
        int n = 0;
        for (const std::string& c : Calls) n += c == call;
        return n;
    }
};

// The image window owns its document, as the real one does.
class TFakeImageView : public TImageView {
public:
    explicit TFakeImageView(TCallJournal& journal) : journal_(journal) {}
    // The window frees its document, so a document given to it must not be deleted elsewhere as
    // well.
    ~TFakeImageView() override { delete document_; }

    // Only the pointer is stored. A document set earlier is not freed by this call.
    void SetDocument(TVelmoDocument* document) override { document_ = document; }
    void SetGuiDims(int zoom) override {
        // Throws before the zoom is stored, which lets a test play a window that runs out of
        // memory while it is being sized.
        if (FailSizing) throw std::bad_alloc();
        zoom_ = zoom;
    }
    // Only notes the call and does not destroy the object: the factory still owns the window, so
    // Released can be read afterwards.
    void Release() override {
        journal_.Add("Release");
        Released = true;
    }
    void UpdateTitle() override { journal_.Add("UpdateTitle"); }
    void UpdateTitleAsSelected() override { journal_.Add("UpdateTitleAsSelected"); }
    void SetStartupPosition() override { journal_.Add("SetStartupPosition"); }
    void ShowWindow() override { journal_.Add("ShowWindow"); }
    void SetWindowState(int state) override { state_ = state; }
    int GetWindowState() const override { return state_; }
    void RedrawFromImage() override { journal_.Add("RedrawFromImage"); }
    void DrawView() override { journal_.Add("DrawView"); }
    void DrawBmp(const TBitmap&, int dx, int dy) override {
        journal_.Add("DrawBmp " + std::to_string(dx) + " " + std::to_string(dy));
    }
    void DrawNE() override { journal_.Add("DrawNE"); }
    void DrawAllStars() override { journal_.Add("DrawAllStars"); }
    void FlashCross(int x, int y) override { journal_.Add("FlashCross " + std::to_string(x) + " " + std::to_string(y)); }
    bool NeedDeleteFlash() const override { return needDeleteFlash_; }
    void SetNeedDeleteFlash(bool flag) override { needDeleteFlash_ = flag; }
    // Zoom and window state are kept but not journalled; a test reads them back through the
    // getters.
    void SetZoom(int level) override { zoom_ = level; }
    int GetZoom() const override { return zoom_; }
    int GetZoom48th() const override { return 48; }
    void FitToImageIn() override { journal_.Add("FitToImageIn"); }
    void FitToImageOut() override { journal_.Add("FitToImageOut"); }
    void FormKeyDown(int key, uint32_t) override { journal_.Add("FormKeyDown " + std::to_string(key)); }
    // A fixed point, so a test can recognise coordinates that came from this window.
    void PointOfCenter(int& x, int& y) const override { x = y = 7; }
    TBitmap* IconBitmap() override { return nullptr; }
    TBitmap* ViewBitmap() override { return &bitmap_; }
    bool IsActiveWindow() const override { return false; }
    void BringToFront() override { journal_.Add("ImageView BringToFront"); }
    void CloseWindow() override {
        journal_.Add("ImageView Close");
        // The document loses its link to the window, but document_ is not cleared here, so the
        // destructor can still free the document.
        if (document_) document_->SetImageView(nullptr);
    }

    TVelmoDocument* Document() const override { return document_; }

    bool FailSizing = false;
    bool Released = false;

private:
    TCallJournal& journal_;
    TVelmoDocument* document_ = nullptr;
    TBitmap bitmap_;
    int zoom_ = 0;
    int state_ = wsNormal;
    bool needDeleteFlash_ = false;
};

class TFakeViewFactory : public TDocumentViewFactory {
public:
    // Registering returns the factory that was active before, which the destructor puts back.
    // Nested factories therefore have to end in reverse order.
    explicit TFakeViewFactory(TCallJournal& journal) : journal_(journal) { previous_ = RegisterDocumentViewFactory(this); }
    ~TFakeViewFactory() override {
        RegisterDocumentViewFactory(previous_);
        // Windows go first: they free their documents, whose destructors must still find the
        // services alive.
        views_.clear();
    }
    TImageView* CreateImageView() override {
        views_.push_back(std::make_unique<TFakeImageView>(journal_));
        // The failure is passed to one window only: the flag is copied into the new window and
        // then reset, so the next window is sized normally.
        views_.back()->FailSizing = FailNextSizing;
        FailNextSizing = false;
        // The vector holds pointers, so the windows stay at their addresses when it grows and the
        // returned pointer remains valid until the factory is destroyed.
        return views_.back().get();
    }
    // Needs at least one window, because back() on an empty vector is undefined.
    TFakeImageView& Last() { return *views_.back(); }
    int Count() const { return static_cast<int>(views_.size()); }

    bool FailNextSizing = false;

private:
    TCallJournal& journal_;
    TDocumentViewFactory* previous_ = nullptr;
    std::vector<std::unique_ptr<TFakeImageView>> views_;
};

// A tool window that records its refreshes and closes, clearing its link as the real ones do.
template <class TView> class TFakeToolView : public TView {
public:
    TFakeToolView(TCallJournal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    TVelmoDocument* Document() const override { return nullptr; }
    bool IsActiveWindow() const override { return Active; }
    void BringToFront() override { journal_.Add(name_ + " BringToFront"); }
    void CloseWindow() override {
        journal_.Add(name_ + " Close");
        // The call is noted first, then the test's own action runs. An empty function would throw
        // when called, hence the check.
        if (OnClose) OnClose();
    }
    std::function<void()> OnClose;
    bool Active = false;

protected:
    // Derived fakes write through this, so two windows sharing a journal can be told apart by
    // name: "Zoom" and "Refresh" give "Zoom Refresh".
    void Note(const std::string& what) { journal_.Add(name_ + " " + what); }

private:
    TCallJournal& journal_;
    std::string name_;
};

class TFakeZoomView : public TFakeToolView<TZoomView> {
public:
    using TFakeToolView::TFakeToolView;
    void Refresh() override { Note("Refresh"); }
    void TakePalette(const TQPalette& palette) override {
        Note("TakePalette");
        PaletteType = palette.GetType();
    }
    // Returns a reference, so callers change Follow directly and leave no entry in the journal.
    int& FollowCounter() override { return Follow; }
    void SetCenter(int x, int y) override { Note("SetCenter " + std::to_string(x) + " " + std::to_string(y)); }
    void FormKeyDown(int key, uint32_t) override { Note("Key " + std::to_string(key)); }
    // Stays -1 until a palette has been taken, so a test can tell that none arrived.
    int PaletteType = -1;
    int Follow = -1;
};

class TFakeHistogramView : public TFakeToolView<THistogramView> {
public:
    using TFakeToolView::TFakeToolView;
    void Refresh() override { Note("Refresh"); }
};

class TFake3dView : public TFakeToolView<T3dView> {
public:
    using TFakeToolView::TFakeToolView;
    void Refresh() override { Note("Refresh"); }
    void SetCentre(int x, int y) override { Note("SetCentre " + std::to_string(x) + " " + std::to_string(y)); }
};

class TFakeStarsView : public TFakeToolView<TStarsView> {
public:
    using TFakeToolView::TFakeToolView;
    void RefreshGrid() override { Note("RefreshGrid"); }
    void RefreshCaption() override { Note("RefreshCaption"); }
    void SelectStarAt(int x, int y) override { Note("SelectStarAt " + std::to_string(x) + " " + std::to_string(y)); }
    // This query and TextEdited below leave no journal entry; they only return what the test has
    // set.
    bool MarkStars() const override { return Marks; }
    bool Marks = true;
};

class TFakeHeaderView : public TFakeToolView<THeaderView> {
public:
    using TFakeToolView::TFakeToolView;
    bool TextEdited() const override { return Edited; }
    void StoreToImage() override { Note("StoreToImage"); }
    bool Edited = false;
};

class TFakeMainWindow : public TMainWindowHooks {
public:
    explicit TFakeMainWindow(TCallJournal& journal) : journal_(journal) {}
    // The numbered name is part of the entry, so a test can check which document was added;
    // removing and updating do not record it.
    void AddWindowMenuItem(TVelmoDocument& document) override { journal_.Add("AddWindowMenuItem " + document.NumberedName()); }
    void RemoveWindowMenuItem(TVelmoDocument&) override { journal_.Add("RemoveWindowMenuItem"); }
    void UpdateWindowMenuItem(TVelmoDocument&) override { journal_.Add("UpdateWindowMenuItem"); }
    void GetClientSize(int& width, int& height) const override { width = height = 800; }
    void PlaceToneArrows(const TVelmoDocument&) override { journal_.Add("PlaceToneArrows"); }
    void DrawToneBar() override { journal_.Add("DrawToneBar"); }
    void UpdateDocumentMenus(TVelmoDocument*) override { journal_.Add("UpdateDocumentMenus"); }
    void UpdatePasteItems() override { journal_.Add("UpdatePasteItems"); }
    void UpdateMacroCaptions() override { journal_.Add("UpdateMacroCaptions"); }
    void ShowStatusMessage(const std::string& text, int kind, bool) override {
        // The journal gets only the kind of message. The text goes to LastStatus, where the next
        // message overwrites it.
        journal_.Add("Status " + std::to_string(kind));
        LastStatus = text;
    }
    void ClickMenuItem(const std::string& objectName) override { journal_.Add("Click " + objectName); }
    // One answer for all items, whatever name is asked for.
    bool IsMenuItemEnabled(const std::string&) const override { return ItemsEnabled; }
    std::string LastStatus;
    bool ItemsEnabled = true;

private:
    TCallJournal& journal_;
};

// Confirms every one-number question with Answer; the other questions are cancelled.
class TAnsweringAsk : public TAskDialogs {
public:
    bool AskNumber(const std::string&, const std::string&, TAskField& field, bool) override {
        // The field's earlier value is overwritten and no range is checked here, so Answer must
        // suit the question being asked.
        field.Value = Answer;
        return true;
    }
    bool AskTwoNumbers(const std::string&, TAskField&, TAskField&, bool) override { return false; }
    bool AskThreeNumbers(const std::string&, std::array<TAskField, 3>&) override { return false; }
    bool AskText(const std::string&, std::string&, bool) override { return false; }
    TVelmoDocument* SelectImage(TVelmoDocument*, const std::string&) override { return nullptr; }
    double Answer = 0;
};

class TFakeBoundDialog : public TDocumentBoundDialog {
public:
    TFakeBoundDialog(TCallJournal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void ForgetDocument(TVelmoDocument&) override { journal_.Add(name_ + " Forget"); }

private:
    TCallJournal& journal_;
    std::string name_;
};

class TFakeAnnotationEditor : public TAnnotationEditorHooks {
public:
    explicit TFakeAnnotationEditor(TCallJournal& journal) : journal_(journal) {}
    void ForgetDocument(TVelmoDocument&) override { journal_.Add("Editor Forget"); }
    void ShowAnnotation(const TAnnotation& annotation) override { journal_.Add("Editor Show " + annotation.Text); }
    void RefreshControls(const TAnnotation* annotation) override {
        // A null annotation is a valid call and is noted as "none".
        journal_.Add(annotation ? "Editor Refresh " + annotation->Text : "Editor Refresh none");
    }

private:
    TCallJournal& journal_;
};

class TFakeEntryList : public TImageEntryList {
public:
    TFakeEntryList(TCallJournal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void RemoveImageEntry(const std::string& caption) override { journal_.Add(name_ + " Remove " + caption); }

private:
    TCallJournal& journal_;
    std::string name_;
};

class TFakeObjectLookup : public TObjectLookup {
public:
    bool FindObjectByName(const std::string& name, double& ra, double& dec) override {
        // The name is kept even when the lookup fails, so a test can check what was asked for in
        // both cases.
        AskedFor = name;
        // Leaves ra and dec as the caller had them when the object is not known.
        if (!Known) return false;
        ra = 202.47;
        dec = 47.2;
        return true;
    }
    std::string AskedFor;
    bool Known = false;
};

// A document test: fresh numbering, default options, no language table, the fakes installed
// and removed again.
class DocumentFixture {
public:
    // The members are built in the order of their declaration, so journal exists before the two
    // fakes that keep a reference to it.
    DocumentFixture() : factory(journal), mainWindow(journal) {
        ClearLanguage();
        ResetDocumentNumbering();
        // Options, services, numbering, undo and mask backup are global and would otherwise carry
        // over from the test before.
        Options().Run = TOptionsRunState{};
        Options().File = TFileOptions{};
        Options().Image = TImageOptions{};
        DocumentServices() = TDocumentServices{};
        // Must come after the services are reset, since that assignment would wipe the pointer
        // again.
        DocumentServices().MainWindow = &mainWindow;
        ClearUndo();
        ClearMaskBackup();
    }
    // The body runs before the members are destroyed, so the services no longer point to
    // mainWindow when it goes. The factory is destroyed after it and frees the windows with their
    // documents.
    ~DocumentFixture() { DocumentServices() = TDocumentServices{}; }

    // A document of that size with an image window, owned by the window.
    TVelmoDocument& Windowed(int width = 40, int height = 30, bool colour = false) {
        std::unique_ptr<TVelmoDocument> document = CreateEmptyDocument(width, height, colour, true);
        // New planes are not cleared; a test that reads a pixel it did not set reads a known one.
        document->Image().Fill(0);
        if (!document->CreateView(0)) throw std::runtime_error("no window");
        // Once the view exists, the window deletes the document, so the unique_ptr has to let go
        // of it or it would be freed twice. The reference is valid as long as the factory keeps
        // the window.
        return *document.release();
    }

    // The order of these three matters: destruction runs backwards, so the journal is still there
    // while the windows and documents are being freed.
    TCallJournal journal;
    TFakeViewFactory factory;
    TFakeMainWindow mainWindow;
};
