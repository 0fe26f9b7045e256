#pragma once
// The plug-in's side of the host link: the callback and window the host hands over, the two
// windows the exports make (the link window and the camera panel, each from the factory its
// window module registers) and the telescope goto that the telescope window registers.
#include "core/PluginAbi.h"
#include "plugin/picamdesk/common/uPanelCommands.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

// What the exports need of the camera panel.
class TCameraPanel : public QWidget {
public:
    using QWidget::QWidget;
    // Brings the panel's open child windows back to the screen.
    virtual void ShowAllPanels() = 0;
    virtual void SetScriptText(const std::string& text) = 0;
    // One panel command, run on the panel's own event loop.
    virtual void PanelCommand(int code) = 0;
};

// Each factory makes its window owned by the host window it is given.
using TCameraPanelFactory = std::function<TCameraPanel*(QWidget* owner)>;
using TLinkWindowFactory = std::function<QWidget*(QWidget* owner)>;
// RA in hours, Dec in degrees; true when the mount took the target.
using TTelescopeGoto = std::function<bool(double raHours, double decDegrees)>;

// Each returns the previous one; an empty one means that window does not exist.
TCameraPanelFactory SetCameraPanelFactory(TCameraPanelFactory factory);
TLinkWindowFactory SetLinkWindowFactory(TLinkWindowFactory factory);
TTelescopeGoto SetTelescopeGoto(TTelescopeGoto gotoRaDec);

// Null until pi_initialize.
extern TPluginHostCallback HostCallback;
extern QPointer<QWidget> PluginHostWindow;
// Made by pi_initialize and the first pi_activate, released by pi_finalize.
extern QPointer<QWidget> LinkWindow;
extern QPointer<TCameraPanel> CameraPanel;

// Every host service of the plug-in; 0 before pi_initialize. Pointer-sized, as text answers
// are addresses.
intptr_t CallHost(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3);

// The window makers and the goto, as registered.
TCameraPanel* MakeCameraPanel(QWidget* owner);
QWidget* MakeLinkWindow(QWidget* owner);
// False while no telescope window exists.
bool TelescopeGotoRaDec(double raHours, double decDegrees);
