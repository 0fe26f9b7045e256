#pragma once
// The telescope client program that the message mount steers, found and spoken to through the
// plug-in's link window.
#include <cstdint>

// Asks every window for a telescope client and waits up to a second for one to answer; false
// without a link window or when none answered.
bool FindTelescopeClient();
// The client's answer; 0 without a client.
int32_t SendToTelescopeClient(intptr_t wParam, intptr_t lParam);
