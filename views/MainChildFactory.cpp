/*
 * Supplies documents with image windows through a registered factory object that this code owns in
 * a function-local static, since registration takes just a raw pointer.
 */
#include "views/MainChildFactory.h"

#include "views/DocumentViews.h"
#include "views/MainChild.h"

#include <QMdiArea>

#include <memory>

namespace {
class TImageWindowFactory : public TDocumentViewFactory {
public:
    explicit TImageWindowFactory(std::function<QMdiArea*()> area) : area_(std::move(area)) {}

    TImageView* CreateImageView() override {
        auto* window = new TMainChild;
        if (QMdiArea* area = area_ ? area_() : nullptr) area->addSubWindow(window);
        return window;
    }

private:
    std::function<QMdiArea*()> area_;
};

std::unique_ptr<TImageWindowFactory>& Installed() {
    static std::unique_ptr<TImageWindowFactory> factory;
    return factory;
}
} // namespace

void InstallImageWindowFactory(std::function<QMdiArea*()> area) {
    auto factory = std::make_unique<TImageWindowFactory>(std::move(area));
    // Registered before the old factory is destroyed below, so the registration does not point at
    // a freed object in between.
    RegisterDocumentViewFactory(factory.get());
    Installed() = std::move(factory);
}

void RemoveImageWindowFactory() {
    // A factory registered by someone else since then stays registered.
    if (Installed() && DocumentViewFactory() == Installed().get()) RegisterDocumentViewFactory(nullptr);
    Installed().reset();
}
