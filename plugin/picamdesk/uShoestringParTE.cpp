/*
 * Refuses every connection; port entries 1 to 3 and 17 to 19 bring up the missing-library message
 * when errors are shown.
 */
#include "plugin/picamdesk/uShoestringParTE.h"

#include "plugin/picamdesk/uMiscFeedback.h"

bool TShoestringParTE::Connect(int portNumber, bool showErrors, bool) {
    const int entry = portNumber > 16 ? portNumber - 16 : portNumber;
    if (entry < 1 || entry > 3) return false;
    if (showErrors)
        PluginErrorBox("ERROR: \"inpout32.dll\" not found.\r\nPlease copy it from the Shoestring GPINTCheck folder.");
    return false;
}
