/*
 * Refuses every connection, with a missing-library message when errors are shown; the port number
 * is ignored.
 */
#include "plugin/picamdesk/uShoestringUsbTE.h"

#include "plugin/picamdesk/uMiscFeedback.h"

bool TShoestringUsbTE::Connect(int, bool showErrors, bool) {
    if (showErrors)
        PluginErrorBox(
            "ERROR: \"ShoestringGPUSB_DLL.dll\" not found.\r\nPlease copy it from the Shoestring GPUSBCheck folder.");
    return false;
}
