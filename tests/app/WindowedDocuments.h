#pragma once
// Real documents in image windows of a shown main window, for the tests that drive the main
// window's commands.
#include "app/mainwindow/fMain.h"
#include "app/commands/uDocumentLink.h"
#include "app/commands/uFileCommands.h"
#include "app/commands/uQZMaster.h"
#include "tests/app/AppTestSupport.h"
#include "tests/views/DocumentFakes.h"
#include "views/DocumentViews.h"
#include "views/VelmoDocument.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTest>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An image window that renders its document as the real one does and notes, when it closes,
// whether its document would have asked to be saved.
class TRenderingView : public TFakeImageView {
public:
    using TFakeImageView::TFakeImageView;
    TBitmap* ViewBitmap() override {
        const TQImage& image = Document()->Image();
        bitmap.SetSize(image.GetWidth(), image.GetHeight(), TPixelFormat::pf32bit);
        image.RenderToBitmap(bitmap);
        return &bitmap;
    }
    TBitmap bitmap;
};

class TImageSubWindow : public QMdiSubWindow {
public:
    explicit TImageSubWindow(TVelmoDocument& document, std::vector<std::string>& closes)
        : document_(document), closes_(closes) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        closes_.push_back(document_.ShortName() + (document_.NeedsSaving() ? " asks" : " quiet"));
        event->accept();
    }

private:
    TVelmoDocument& document_;
    std::vector<std::string>& closes_;
};

// Real documents, each with its image window in the main window's area.
class TWindowedDocuments : public TDocumentViewFactory, public TDocumentLink {
public:
    explicit TWindowedDocuments(TCallJournal& journal) : journal_(journal) {
        previous_ = RegisterDocumentViewFactory(this);
        SetDocumentLink(this);
    }
    ~TWindowedDocuments() override {
        SetDocumentLink(nullptr);
        RegisterDocumentViewFactory(previous_);
        for (auto& [document, window] : windows_) delete window;
        // As the real image window: a tool window still open lets go of the document before it goes.
        for (const auto& view : views_)
            if (view->Document() != nullptr) view->Document()->CloseToolWindows();
        views_.clear();
    }

    TImageView* CreateImageView() override {
        views_.push_back(std::make_unique<TRenderingView>(journal_));
        return views_.back().get();
    }
    // The window of a document that was just given its view.
    void Show(TVelmoDocument& document) {
        auto* window = new TImageSubWindow(document, closes);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        MainForm()->Area()->addSubWindow(window);
        window->show();
        MainForm()->Area()->setActiveSubWindow(window);
        windows_[&document] = window;
    }
    TVelmoDocument* Last() { return views_.empty() ? nullptr : views_.back()->Document(); }

    TVelmoDocument* DocumentOfChild(QMdiSubWindow* child, bool& isImageWindow) const override {
        for (const auto& [document, window] : windows_)
            if (window == child && window->isVisible()) {
                isImageWindow = true;
                return document;
            }
        isImageWindow = false;
        return nullptr;
    }
    bool HasImageWindow(const TVelmoDocument& d) const override { return ImageWindow(d) != nullptr; }
    QMdiSubWindow* ImageWindow(const TVelmoDocument& d) const override {
        const auto found = windows_.find(const_cast<TVelmoDocument*>(&d));
        return found == windows_.end() || !found->second->isVisible() ? nullptr : found->second;
    }
    int Number(const TVelmoDocument& d) const override { return d.Number(); }
    std::string ShortName(const TVelmoDocument& d) const override { return d.ShortName(); }
    std::string NumberedName(const TVelmoDocument& d) const override { return d.NumberedName(); }
    int Width(const TVelmoDocument& d) const override { return d.Width(); }
    int Height(const TVelmoDocument& d) const override { return d.Height(); }
    std::string DateText(const TVelmoDocument&) const override { return {}; }
    std::optional<double> ObservationJD(const TVelmoDocument&) const override { return std::nullopt; }
    void BringToFront(TVelmoDocument&) override {}
    void PanTo(TVelmoDocument&, int, int) override {}
    void SetZoom(TVelmoDocument& d, int level) override { d.SetZoom(level); }
    void LinkScroll(TVelmoDocument&, const TVelmoDocument&) override {}
    void UpdateTitle(TVelmoDocument&, bool) override {}

    std::vector<std::string> closes;

private:
    TCallJournal& journal_;
    TDocumentViewFactory* previous_ = nullptr;
    std::vector<std::unique_ptr<TRenderingView>> views_;
    std::map<TVelmoDocument*, QMdiSubWindow*> windows_;
};

// The main window shown and active, with the command layer and the windowed documents.
struct TWindowedMainFixture {
    TAppHome home;
    DocumentFixture fixture;
    TQZMaster commands;
    TMainForm main{TInstanceState::First};
    TWindowedDocuments windows{fixture.journal};
    bool windowActive = false;

    TWindowedMainFixture() {
        main.setEnabled(true);
        main.DocumentSource = [] { return ActiveDocument(); };
        main.show();
        main.activateWindow();
        windowActive = QTest::qWaitForWindowActive(&main);
    }

    // A new image with a ramp, named, shown and active.
    TVelmoDocument& NewRamp(int width, int height, bool colour = false) {
        TVelmoDocument* document = NewImage(width, height, 0, colour);
        if (document == nullptr) throw std::runtime_error("no image");
        windows.Show(*document);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) document->Image().SetPixel(x, y, static_cast<float>(x * 100 + y));
        document->UpdateDataRange();
        return *document;
    }
};
