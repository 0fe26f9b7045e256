#include "plugin/picamdesk/telescope/mounts/uShoestringParTE.h"

#include "plugin/picamdesk/host/uMiscFeedback.h"

bool TShoestringParTE::Connect(int portNumber, bool showErrors, bool) {
    const int entry = portNumber > 16 ? portNumber - 16 : portNumber;
    if (entry < 1 || entry > 3) return false;
    if (showErrors)
        PluginErrorBox("ERROR: The Shoestring GP parallel port is not available on this system.");
    return false;
}
