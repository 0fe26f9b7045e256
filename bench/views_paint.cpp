// The image window's paint of a view just scrolled, of a 4096 x 4096 image in a 1000 x 700 box:
// the visible part rendered straight from the planes, beside the painter scaling the full-size
// rendering (the way the window painted before it kept no such rendering). Argument: zoom level.
#include "core/ImaColor.h"
#include "core/LibBitmap.h"
#include "core/LibFolders.h"
#include "views/ImaPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace {

constexpr int kSide = 4096;

QApplication& Application() {
    static int argc = 1;
    static char name[] = "views_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A runtime folder of the run's own, removed at exit.
        static const std::string runtime = MakePrivateFolder(std::filesystem::temp_directory_path().string(), "velmorix-views-bench-");
        static const struct TRemove {
            ~TRemove() {
                std::error_code ignored;
                std::filesystem::remove_all(runtime, ignored);
            }
        } remove;
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *application;
}

// A noisy sky of 16-bit values, shown over its range.
const TQImage& Sky() {
    static const std::unique_ptr<TQImage> image = [] {
        auto sky = std::make_unique<TQImage>();
        sky->Allocate(kSide, kSide, false);
        uint32_t seed = 5;
        float* pixel = sky->Plane1().Data();
        for (int64_t i = 0; i < sky->GetPixelCount(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            pixel[i] = 1000.0f + static_cast<float>(seed >> 20);
        }
        sky->SetVisu(0, 1000, 5000);
        return sky;
    }();
    return *image;
}

struct TScrolledPanel {
    TImaPanel Panel;
    QImage Target;
    int Step = 0;

    explicit TScrolledPanel(int level) {
        Panel.resize(1000, 700);
        Panel.SetImageSize(kSide, kSide, level);
        Panel.UpdateLayout();
        Target = QImage(Panel.PaintBox()->size(), QImage::Format_RGB32);
    }
    // Scrolls to the next place, a few screen pixels on, as a dragged bar does.
    void ScrollOn() {
        ++Step;
        Panel.ScrollTo(Step % 97 * 8, Step % 89 * 8, false, true);
    }
};

void BM_PaintScrolledView(benchmark::State& state) {
    Application();
    const TQImage& sky = Sky();
    TScrolledPanel view(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        view.ScrollOn();
        QPainter painter(&view.Target);
        view.Panel.ShowImage(painter, sky, false, 1);
    }
}
BENCHMARK(BM_PaintScrolledView)->ArgName("zoom")->Arg(-2)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the full-size rendering, made once, scaled into the box by the painter at every paint.
void BM_PaintScrolledFullRaster(benchmark::State& state) {
    Application();
    const TQImage& sky = Sky();
    static const std::unique_ptr<TBitmap> full = [&] {
        auto bitmap = std::make_unique<TBitmap>(kSide, kSide, TPixelFormat::pf32bit);
        sky.RenderToBitmap(*bitmap);
        return bitmap;
    }();
    TScrolledPanel view(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        view.ScrollOn();
        QPainter painter(&view.Target);
        view.Panel.BlitBitmap(painter, *full, 0, 0, false);
    }
}
BENCHMARK(BM_PaintScrolledFullRaster)->ArgName("zoom")->Arg(-2)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
