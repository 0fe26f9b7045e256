#pragma once
// The application object of the app tests, a private home and runtime folder, and a fake
// document layer: documents are plain numbers and names, each with its image window.
#include "app/commands/uDocumentLink.h"
#include "app/mainwindow/uMenuRules.h"
#include "core/uVelmorix.h"
#include "tests/core/TempHome.h"
#include "tests/views/controls/TestApplication.h"

#include <QCoreApplication>
#include <QMdiSubWindow>

#include <sys/stat.h>

#include <functional>
#include <map>

// HOME and XDG_RUNTIME_DIR in a fresh folder for one test.
class TAppHome : public TTempHome {
public:
    TAppHome() {
        EnsureTestApplication();
        runtime = root + "run/";
        ::mkdir(runtime.c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) savedRuntime_ = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ~TAppHome() {
        // Folders found under this home go with it.
        Options().ForgetFolders();
        if (savedRuntime_) ::setenv("XDG_RUNTIME_DIR", savedRuntime_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string runtime;

private:
    std::optional<std::string> savedRuntime_;
};

struct TFakeDocument {
    int number = 0;
    std::string name;
    int width = 100, height = 100;
    QMdiSubWindow* imageWindow = nullptr;
    std::vector<QMdiSubWindow*> toolWindows;
    bool selectedTitle = false;
    int broughtToFront = 0;
    std::pair<int, int> pan{-1, -1};
    int zoom = 0;
    bool colour = false;
    const TFakeDocument* linkedTo = nullptr;
};

class TFakeDocumentLink : public TDocumentLink {
public:
    TFakeDocumentLink() { SetDocumentLink(this); }
    ~TFakeDocumentLink() override { SetDocumentLink(nullptr); }

    static TVelmoDocument* Handle(TFakeDocument& d) { return reinterpret_cast<TVelmoDocument*>(&d); }
    static TFakeDocument& Of(const TVelmoDocument& d) {
        return *reinterpret_cast<TFakeDocument*>(const_cast<TVelmoDocument*>(&d));
    }

    std::vector<TFakeDocument*> documents;

    TVelmoDocument* DocumentOfChild(QMdiSubWindow* child, bool& isImageWindow) const override {
        for (TFakeDocument* d : documents) {
            isImageWindow = d->imageWindow == child;
            if (isImageWindow) return Handle(*d);
            for (QMdiSubWindow* w : d->toolWindows)
                if (w == child) return Handle(*d);
        }
        isImageWindow = false;
        return nullptr;
    }
    bool HasImageWindow(const TVelmoDocument& d) const override { return Of(d).imageWindow != nullptr; }
    QMdiSubWindow* ImageWindow(const TVelmoDocument& d) const override { return Of(d).imageWindow; }
    int Number(const TVelmoDocument& d) const override { return Of(d).number; }
    std::string ShortName(const TVelmoDocument& d) const override { return Of(d).name; }
    std::string NumberedName(const TVelmoDocument& d) const override {
        return "#" + std::to_string(Of(d).number) + " " + Of(d).name;
    }
    int Width(const TVelmoDocument& d) const override { return Of(d).width; }
    int Height(const TVelmoDocument& d) const override { return Of(d).height; }
    std::string DateText(const TVelmoDocument&) const override { return {}; }
    std::optional<double> ObservationJD(const TVelmoDocument&) const override { return std::nullopt; }
    void BringToFront(TVelmoDocument& d) override { ++Of(d).broughtToFront; }
    void PanTo(TVelmoDocument& d, int x, int y) override { Of(d).pan = {x, y}; }
    void SetZoom(TVelmoDocument& d, int level) override { Of(d).zoom = level; }
    void LinkScroll(TVelmoDocument& d, const TVelmoDocument& reference) override { Of(d).linkedTo = &Of(reference); }
    void UpdateTitle(TVelmoDocument& d, bool selected) override { Of(d).selectedTitle = selected; }
    // A plain grey integer image without mask or annotations.
    void FillMenuState(const TVelmoDocument& d, TMenuState& state) const override {
        state.Zoom = Of(d).zoom;
        state.Colour = Of(d).colour;
    }
};
