#include "plugin/picamdesk/telescope/mounts/uShoestringUsbTE.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"

bool TShoestringUsbTE::Connect(int, bool showErrors, bool) {
    if (showErrors) PluginErrorBox("ERROR: The Shoestring GP USB is not available on this system.");
    return false;
}
