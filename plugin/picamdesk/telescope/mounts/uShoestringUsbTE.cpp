#include "plugin/picamdesk/uShoestringUsbTE.h"

#include "plugin/picamdesk/uMiscFeedback.h"

bool TShoestringUsbTE::Connect(int, bool showErrors, bool) {
    if (showErrors) PluginErrorBox("ERROR: The Shoestring GP USB is not available on this system.");
    return false;
}
