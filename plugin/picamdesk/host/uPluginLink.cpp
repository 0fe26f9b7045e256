#include "plugin/picamdesk/host/uPluginLink.h"

#include <utility>

TPluginHostCallback HostCallback = nullptr;
QPointer<QWidget> PluginHostWindow;
QPointer<QWidget> LinkWindow;
QPointer<TCameraPanel> CameraPanel;

namespace {

struct TRegistrations {
    TCameraPanelFactory panel;
    TLinkWindowFactory link;
    TTelescopeGoto telescope;
};

TRegistrations& Registered() {
    static TRegistrations registrations;
    return registrations;
}

} // namespace

TCameraPanelFactory SetCameraPanelFactory(TCameraPanelFactory factory) {
    return std::exchange(Registered().panel, std::move(factory));
}

TLinkWindowFactory SetLinkWindowFactory(TLinkWindowFactory factory) {
    return std::exchange(Registered().link, std::move(factory));
}

TTelescopeGoto SetTelescopeGoto(TTelescopeGoto gotoRaDec) {
    return std::exchange(Registered().telescope, std::move(gotoRaDec));
}

intptr_t CallHost(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3) {
    // Only the low byte is a request code.
    return HostCallback != nullptr ? HostCallback(static_cast<uint8_t>(code), p1, p2, p3, 0) : 0;
}

TCameraPanel* MakeCameraPanel(QWidget* owner) { return Registered().panel ? Registered().panel(owner) : nullptr; }

QWidget* MakeLinkWindow(QWidget* owner) { return Registered().link ? Registered().link(owner) : nullptr; }

bool TelescopeGotoRaDec(double raHours, double decDegrees) {
    return Registered().telescope && Registered().telescope(raHours, decDegrees);
}
