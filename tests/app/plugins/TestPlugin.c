/* A plug-in for the host tests, built in several variants: it notes every entry the host calls
   in a journal and passes requests of the test to the host callback it was given. */
#include "core/PluginAbi.h"

#include <stdio.h>
#include <string.h>

static TPluginHostCallback gHost;
static char gJournal[4096];

static void Note(const char* text) {
    const size_t used = strlen(gJournal);
    snprintf(gJournal + used, sizeof gJournal - used, "%s;", text);
}

int32_t pi_initialize(TPluginHostCallback callback, char* caption80, char* hint80, void* mainWindow) {
    gHost = callback;
    Note(mainWindow != NULL && caption80[79] == 0 && hint80[79] == 0 ? "initialize" : "initialize without window");
#ifdef PLUGIN_LONG_CAPTION
    memset(caption80, 'L', 80);
#endif
#ifdef PLUGIN_CAPTION
    strcpy(caption80, PLUGIN_CAPTION);
    strcpy(hint80, PLUGIN_HINT);
#endif
    return PLUGIN_ACCEPT;
}

#ifndef PLUGIN_NO_ACTIVATE
void pi_activate(intptr_t image, void* imageWindow) {
    char text[64];
    snprintf(text, sizeof text, "activate %ld %s", (long)image, imageWindow != NULL ? "window" : "0");
    Note(text);
}
#endif

int32_t pi_command(int32_t kind, intptr_t p1, intptr_t p2, intptr_t p3) {
    char text[96];
    snprintf(text, sizeof text, "command %d %ld %ld %ld", kind, (long)p1, (long)p2, (long)p3);
    Note(text);
    return 7;
}

void pi_finalize(void* mainWindow) { Note(mainWindow != NULL ? "finalize" : "finalize without window"); }

VELMORIX_PLUGIN_EXPORT const char* test_journal(void) { return gJournal; }

VELMORIX_PLUGIN_EXPORT intptr_t test_request(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3) {
    return gHost != NULL ? gHost(code, p1, p2, p3, 0) : -1;
}
