/* A camera driver for the camera window's tests that records every call it gets. Built as
   FAMILY_OLDER (ccd_ entries), FAMILY_NEWER (d_ entries), both, or the newer one without
   d_IsColor. The frame is 8 x 6 unbinned and 4 x 3 at any other binning; a whole-frame read
   fills the size its buffer marker names with 1, 2, 3 ... */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t released = PTHREAD_COND_INITIALIZER;
static char callLog[8192];
static int32_t startAnswer = 1, exposingAnswer = 0, holdTemperature = 0;

static void Record(const char* format, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
    char text[100];
    snprintf(text, sizeof text, format, a, b, c, d, e);
    pthread_mutex_lock(&lock);
    if (strlen(callLog) + strlen(text) + 2 < sizeof callLog) {
        strcat(callLog, text);
        strcat(callLog, " ");
    }
    pthread_mutex_unlock(&lock);
}
#define LOG(name) Record(name, 0, 0, 0, 0, 0)

static int32_t Temperature(void) {
    pthread_mutex_lock(&lock);
    while (holdTemperature) pthread_cond_wait(&released, &lock);
    pthread_mutex_unlock(&lock);
    return -7250;
}

static int32_t ReadFrame(intptr_t buffer) {
    uint16_t* p = (uint16_t*)buffer;
    const int32_t n = p[0] * p[1];
    for (int32_t i = 0; i < n; ++i) p[i] = (uint16_t)(i + 1);
    return 1;
}

static int32_t Width(int32_t bin) { return bin == 0 ? 8 : 4; }
static int32_t Height(int32_t bin) { return bin == 0 ? 6 : 3; }

#ifdef FAMILY_OLDER
EXPORT int32_t ccd_initialize(intptr_t window) { (void)window; LOG("ccd_initialize"); return 1; }
EXPORT int32_t ccd_showdialog(int32_t flag) { Record("ccd_showdialog:%d", flag, 0, 0, 0, 0); return 1; }
EXPORT int32_t ccd_finalize(void) { LOG("ccd_finalize"); return 1; }
EXPORT int32_t ccd_windowmode(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    Record("ccd_windowmode:%d,%d,%d,%d,%d", x, y, w, h, bin);
    return 1;
}
EXPORT int32_t ccd_guidewindowmode(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    Record("ccd_guidewindowmode:%d,%d,%d,%d,%d", x, y, w, h, bin);
    return 1;
}
EXPORT int32_t ccd_getfocusmodes(void) { return 2; }
EXPORT intptr_t ccd_gethint(int32_t index) { return index < 2 ? (intptr_t)(index == 0 ? "1x1" : "2x2") : 0; }
EXPORT intptr_t ccd_gettitle(void) { return (intptr_t)"Older family"; }
EXPORT intptr_t ccd_getstatistics(void) { LOG("ccd_getstatistics"); return (intptr_t)"older"; }
EXPORT int32_t ccd_gettemperature(void) { LOG("ccd_gettemperature"); return Temperature(); }
EXPORT int32_t ccd_getwidth(int32_t bin) { return Width(bin); }
EXPORT int32_t ccd_getheight(int32_t bin) { return Height(bin); }
EXPORT int32_t ccd_getok(void) { return 1; }
EXPORT int32_t ccd_startdownload(void) { LOG("ccd_startdownload"); return 1; }
EXPORT int32_t ccd_enddownload(intptr_t buffer) { (void)buffer; LOG("ccd_enddownload"); return 1; }
EXPORT int32_t ccd_readimage(intptr_t buffer) { LOG("ccd_readimage"); return ReadFrame(buffer); }
EXPORT int32_t ccd_startexposure(int32_t ms, int32_t light) { Record("ccd_startexposure:%d,%d", ms, light, 0, 0, 0); return startAnswer; }
EXPORT int32_t ccd_stopexposure(void) { return 1; }
EXPORT int32_t ccd_exposing(void) { LOG("ccd_exposing"); return exposingAnswer; }
EXPORT int32_t ccd_modifywindow(int32_t dx, int32_t dy, int32_t a, int32_t b, int32_t c) { (void)dx; (void)dy; (void)a; (void)b; (void)c; return 1; }
EXPORT int32_t ccd_getmodes(intptr_t names) {
    static const char* modes[] = {"Normal", "Binned", 0};
    memcpy((void*)names, modes, sizeof modes);
    return 1;
}
EXPORT int32_t ccd_getblockmode(void) { return 1; }
EXPORT int32_t ccd_readline(intptr_t row) { (void)row; return 1; }
EXPORT int32_t ccd_endexposure(void) { LOG("ccd_endexposure"); return 1; }
EXPORT int32_t ccd_telescope(int32_t command, intptr_t argument) { (void)command; (void)argument; return 0; }
EXPORT int32_t ccd_filterwheel(int32_t command, intptr_t argument) { (void)command; (void)argument; return 0; }
EXPORT int32_t ccd_fastexposure(int32_t ms, int32_t light, intptr_t buffer) { (void)ms; (void)light; (void)buffer; return 1; }
EXPORT int32_t ccd_autoguideexposure(int32_t ms, int32_t light, intptr_t buffer) { (void)ms; (void)light; (void)buffer; return 1; }
EXPORT int32_t ccd_setselfguiderows(int32_t n) { return n; }
EXPORT int32_t ccd_getinfo(void) { return 1; }
EXPORT int32_t ccd_guiversion(int32_t version) { Record("ccd_guiversion:%d", version, 0, 0, 0, 0); return 1; }
EXPORT int32_t ccd_secondary(int32_t mode) { Record("ccd_secondary:%d", mode, 0, 0, 0, 0); return 1; }
EXPORT int32_t ccd_setoption(intptr_t key, intptr_t value) { (void)key; (void)value; return 1; }
#endif

#ifdef FAMILY_NEWER
EXPORT int32_t d_Initialize(intptr_t window) { (void)window; LOG("d_Initialize"); return 1; }
EXPORT int32_t d_Finalize(void) { LOG("d_Finalize"); return 1; }
EXPORT int32_t d_SetupCCD(int32_t flag) { Record("d_SetupCCD:%d", flag, 0, 0, 0, 0); return 1; }
EXPORT int32_t d_GetOK(void) { return 1; }
EXPORT int32_t d_Subframe(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    Record("d_Subframe:%d,%d,%d,%d,%d", x, y, w, h, bin);
    return 1;
}
EXPORT int32_t d_GetWidth(int32_t bin) { return Width(bin); }
EXPORT int32_t d_GetHeight(int32_t bin) { return Height(bin); }
EXPORT int32_t d_BinningCount(void) { return 2; }
EXPORT intptr_t d_BinningName(int32_t index) { return index < 2 ? (intptr_t)(index == 0 ? "1 X 1" : "2 X 2") : 0; }
EXPORT intptr_t d_GetName(void) { return (intptr_t)"Newer family"; }
EXPORT intptr_t d_GetInfo(void) { LOG("d_GetInfo"); return (intptr_t)"newer"; }
EXPORT int32_t d_GetTemperature(void) { LOG("d_GetTemperature"); return Temperature(); }
EXPORT int32_t d_StartExposure(int32_t ms, int32_t light) { Record("d_StartExposure:%d,%d", ms, light, 0, 0, 0); return startAnswer; }
EXPORT int32_t d_IsExposing(void) { LOG("d_IsExposing"); return exposingAnswer; }
EXPORT int32_t d_StartDownload(void) { LOG("d_StartDownload"); return 1; }
EXPORT int32_t d_EndDownload(intptr_t buffer) { (void)buffer; LOG("d_EndDownload"); return 1; }
EXPORT int32_t d_ReadImage(intptr_t buffer) { LOG("d_ReadImage"); return ReadFrame(buffer); }
EXPORT int32_t d_InterruptExposure(void) { return 1; }
EXPORT int32_t d_MoveFrame(int32_t direction) { (void)direction; return 1; }
#ifndef FAMILY_NO_ISCOLOR
EXPORT int32_t d_IsColor(void) { return 0; }
#endif
EXPORT int32_t d_GuiVersion(int32_t version) { Record("d_GuiVersion:%d", version, 0, 0, 0, 0); return 1; }
EXPORT int32_t d_SetOption(intptr_t key, intptr_t value) { (void)key; (void)value; return 1; }
#endif

/* What the tests set and read back. */
EXPORT void record_reset(int32_t start, int32_t exposing) {
    pthread_mutex_lock(&lock);
    callLog[0] = 0;
    startAnswer = start;
    exposingAnswer = exposing;
    pthread_mutex_unlock(&lock);
}
EXPORT void record_hold_temperature(int32_t hold) {
    pthread_mutex_lock(&lock);
    holdTemperature = hold;
    pthread_cond_broadcast(&released);
    pthread_mutex_unlock(&lock);
}
EXPORT intptr_t record_log(void) {
    static char copy[sizeof callLog];
    pthread_mutex_lock(&lock);
    memcpy(copy, callLog, sizeof callLog);
    pthread_mutex_unlock(&lock);
    return (intptr_t)copy;
}
