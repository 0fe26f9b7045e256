#pragma once
// The command layer: the one door through which menus, dialogs, macros and plug-ins reach the
// documents. TQZMaster owns the eight command objects; the functions below hold the rules every
// command follows (the active document, the open images, the mouse mode).
#include "app/uLiveFilter.h"
#include "app/uModalCommand.h"
#include "views/DocumentServices.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QMdiArea;
class QMdiSubWindow;
class TVelmoDocument;

// The marker of a value that is not given: the user is asked for it.
inline constexpr int kAskValue = -99999;

// Documents of the open image windows, walked from the last MDI child to the first (the window
// furthest back first, the active one last).
class TQZMasterGroup {
public:
    // Collects the documents; false when there are none.
    bool First();
    // Moves to the next document; false after the last.
    bool Next();
    TVelmoDocument* Current() const { return current_; }
    const std::vector<TVelmoDocument*>& Documents() const { return documents_; }

private:
    std::vector<TVelmoDocument*> documents_;
    int cursor_ = -1;
    TVelmoDocument* current_ = nullptr;
};

class TQZMasterImage {
public:
    // True when both sides lie in 1..20000; otherwise the size limits are shown and false.
    bool CheckImageSize(int height, int width);
    // The window that owned the system clipboard when this program last copied an image.
    long long ClipboardOwner = -1;
};

class TQZMasterImages : public TQZMasterGroup {
public:
    // The step on every open image, the window furthest back first.
    static void ForEach(void (TVelmoDocument::*step)());
    // Every image window drawn again (grid, rings and overlays after an option changed).
    static void RefreshAll();
    int Count() const;
    // The last open document that is neither the given (or active) one nor the excluded one.
    TVelmoDocument* OtherDocument(TVelmoDocument* document, TVelmoDocument* excluded);
    // The second image of a two-image command, see the command rules; none when refused or cancelled.
    TVelmoDocument* ChooseSecondImage(TVelmoDocument* document, const std::string& caption);
    // Last document whose numbered title ("#" + number + " " + name) equals the text.
    TVelmoDocument* FindByTitle(const std::string& title);
    // Last document whose file name without folder equals the name.
    TVelmoDocument* FindByFileName(const std::string& name);
    // The grey document whose upper-cased file name (without folder) holds the letter most often,
    // the first of equal counts; none without such a name or with fewer than three grey images.
    TVelmoDocument* FindByChannelLetter(char letter);
};

// The other command objects gain their commands with the image, mask, annotation and tool commands.
class TQZMasterAnnotation {};
class TQZMasterAnnotations : public TQZMasterGroup {};
class TQZMasterMask {};
class TQZMasterTool {};

// The open image windows as the documents see them (views' ActiveDocument asks it).
class TQZDocumentRegistry : public TDocumentRegistry {
public:
    TVelmoDocument* ActiveDocument() override;
    int Count() const override;
    TVelmoDocument* FindByTitle(const std::string& title) override;
    TVelmoDocument* FindByFileName(const std::string& name) override;
    TVelmoDocument* FindByChannelLetter(char letter) override;
    TVelmoDocument* ChooseSecondImage(TVelmoDocument* document, const std::string& caption) override;
    void SyncScroll(TVelmoDocument& document) override;
    void PanAll(int x, int y, bool sameSizeOnly, TVelmoDocument& document) override;
    void ZoomAll(int level, TVelmoDocument& document, bool sameSizeOnly) override;

private:
    // Every open document but the given one, limited to its size when asked.
    std::vector<TVelmoDocument*> Others(const TVelmoDocument& document, bool sameSizeOnly);
};

// Creates the command objects and installs the registry of open images; both go with it.
class TQZMaster {
public:
    TQZMaster();
    ~TQZMaster();
    TQZMaster(const TQZMaster&) = delete;
    TQZMaster& operator=(const TQZMaster&) = delete;

private:
    TQZDocumentRegistry registry_;
};

// The program-wide command objects; valid while the TQZMaster lives.
TQZMasterImage* QZMasterImage();
TQZMasterImages* QZMasterImages();
TQZMasterAnnotation* QZMasterAnnotation();
TQZMasterAnnotations* QZMasterAnnotations();
TQZMasterMask* QZMasterMask();
TQZMasterLiveFilter* QZMasterLiveFilter();
TQZMasterModalCommand* QZMasterModalCommand();
TQZMasterTool* QZMasterTool();

// The MDI area the commands look at (the main window's).
void SetCommandArea(QMdiArea* area);
QMdiArea* CommandArea();

int ImageWindowCount();
// ActiveDocument (views) is the document of the active MDI child, image or tool window, while it
// has its image window.
// A given document is taken as it is; otherwise the active one; false without either.
bool GivenOrActiveDocument(TVelmoDocument*& document);
// The image window of the active document.
QMdiSubWindow* ActiveImageForm();
// 0 normal, 1 free profile, 2 annotate, 3 mask editing; choosing the current mode again goes back to 0.
void SetMouseMode(int mode);
void MinimizeAllWindows();
