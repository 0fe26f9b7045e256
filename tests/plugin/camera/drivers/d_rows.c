/* A test driver of the older family that hands its frame over row by row. Built in variants:
   ROWS_FAMILY_INFO exports ccd_getinfo, ROWS_FAMILY_ONLY only ccd_getfamily, neither has no
   family entry, ROWS_NO_READIMAGE lacks ccd_readimage. Each row read gets the number of the call. */
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

/* lastRole starts at -1, so that a role of 0 can be told from no call at all. lastWindow holds x,
   y, w, h and bin in that order. */
static int32_t rowCalls = 0, lastGuiVersion = 0, lastRole = -1, lastWindow[5];
static const char* modeNames[] = {"Normal", "Fast", 0};

/* Restarts the row numbers, so the first row read after an initialize is filled with 1. */
EXPORT int32_t ccd_initialize(intptr_t window) { (void)window; rowCalls = 0; return 1; }
/* Hands its argument back, which lets the caller see what was passed. */
EXPORT int32_t ccd_showdialog(int32_t silent) { return silent; }
EXPORT int32_t ccd_finalize(void) { return 1; }
EXPORT int32_t ccd_windowmode(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    lastWindow[0] = x; lastWindow[1] = y; lastWindow[2] = w; lastWindow[3] = h; lastWindow[4] = bin;
    return 1;
}
EXPORT int32_t ccd_guidewindowmode(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    /* The negated x tells this entry from ccd_windowmode: an x of 3 is kept as -3. With an x of 0
       the two leave the same record. */
    lastWindow[0] = -x; lastWindow[1] = y; lastWindow[2] = w; lastWindow[3] = h; lastWindow[4] = bin;
    return 1;
}
EXPORT int32_t ccd_getfocusmodes(void) { return 2; }
EXPORT intptr_t ccd_gethint(int32_t index) { return index == 0 ? (intptr_t)"hint 0" : (intptr_t)"hint 1"; }
EXPORT intptr_t ccd_gettitle(void) { return (intptr_t)"Rows camera"; }
EXPORT intptr_t ccd_getstatistics(void) { return (intptr_t)"rows ok"; }
EXPORT int32_t ccd_gettemperature(void) { return -12500; }
/* Chip 0 is 8 x 6 pixels; any other number gets the 4 x 3 of a second chip. */
EXPORT int32_t ccd_getwidth(int32_t chip) { return chip == 0 ? 8 : 4; }
EXPORT int32_t ccd_getheight(int32_t chip) { return chip == 0 ? 6 : 3; }
EXPORT int32_t ccd_getok(void) { return 1; }
EXPORT int32_t ccd_startdownload(void) { return 1; }
EXPORT int32_t ccd_enddownload(intptr_t buffer) { (void)buffer; return 1; }
#ifndef ROWS_NO_READIMAGE
EXPORT int32_t ccd_readimage(intptr_t buffer) { (void)buffer; return 1; }
#endif
EXPORT int32_t ccd_startexposure(int32_t ms, int32_t light) { (void)ms; (void)light; return 1; }
EXPORT int32_t ccd_stopexposure(void) { return 1; }
EXPORT int32_t ccd_exposing(void) { return 0; }
EXPORT int32_t ccd_modifywindow(int32_t dx, int32_t dy, int32_t a, int32_t b, int32_t c) {
    (void)a; (void)b; (void)c;
    return dx != 0 || dy != 0;
}
EXPORT int32_t ccd_getmodes(intptr_t names) {
    /* Copies three pointers, the closing null included, so the caller's array needs room for
       three. The texts stay the driver's own. */
    memcpy((void*)names, modeNames, sizeof modeNames);
    return 1;
}
EXPORT int32_t ccd_getblockmode(void) { return 0; }
EXPORT int32_t ccd_readline(intptr_t row) {
    uint16_t* p = (uint16_t*)row;
    ++rowCalls;
    /* Writes 8 pixels, the width of chip 0, whatever chip is meant. The third call gives a row of
       3s, so a skipped or repeated row shows in the frame. */
    for (int i = 0; i < 8; ++i) p[i] = (uint16_t)rowCalls;
    return 1;
}
EXPORT int32_t ccd_endexposure(void) { return 1; }
/* Command 3 with argument 4 gives 34 here and 304 from ccd_filterwheel, so the answer shows both
   the entry reached and its arguments. */
EXPORT int32_t ccd_telescope(int32_t command, intptr_t argument) { return command * 10 + (int32_t)argument; }
EXPORT int32_t ccd_filterwheel(int32_t command, intptr_t argument) { return command * 100 + (int32_t)argument; }
/* The 7 here and the 9 below differ from the usual 1, so a test can tell which of the two exposure
   entries ran. */
EXPORT int32_t ccd_fastexposure(int32_t ms, int32_t light, intptr_t buffer) { (void)ms; (void)light; (void)buffer; return 7; }
EXPORT int32_t ccd_autoguideexposure(int32_t ms, int32_t light, intptr_t buffer) { (void)ms; (void)light; (void)buffer; return 9; }
EXPORT int32_t ccd_setselfguiderows(int32_t n) { return n; }
#ifdef ROWS_FAMILY_INFO
EXPORT int32_t ccd_getinfo(void) { return 5; }
EXPORT int32_t ccd_getfamily(void) { return 2; }
#endif
#ifdef ROWS_FAMILY_ONLY
EXPORT int32_t ccd_getfamily(void) { return 3; }
#endif
EXPORT int32_t ccd_guiversion(int32_t version) { lastGuiVersion = version; return 1; }
EXPORT int32_t ccd_secondary(int32_t role) { lastRole = role; return 1; }

/* What the tests read back. */
EXPORT int32_t rows_probe(int32_t what) {
    /* 0 asks for the version, 1 for the role, and 2 to 6 for the window fields: 2 is x, 6 is bin.
       Other values fall outside the array. */
    if (what == 0) return lastGuiVersion;
    if (what == 1) return lastRole;
    return lastWindow[what - 2];
}
