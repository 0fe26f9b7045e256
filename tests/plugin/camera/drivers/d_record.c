/* A test driver of the newer family that records the order of its calls and how many ran at once.
   Temperature reads and sets take 20 ms, so calls from two threads would overlap. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

/* Guards callLog, active and maxActive, which Enter, Leave and record_reset change from whichever
   thread calls in. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char callLog[8192];
static int32_t active = 0, maxActive = 0, startAnswer = 1, colour = 0, exposingPolls = 0;
static uint16_t marker[4];

static void Enter(const char* name) {
    pthread_mutex_lock(&lock);
    /* The 2 covers the space and the ending null. A name that no longer fits is left out of the
       log whole, but its call is still counted below. */
    if (strlen(callLog) + strlen(name) + 2 < sizeof callLog) {
        strcat(callLog, name);
        strcat(callLog, " ");
    }
    /* The peak is taken under the lock: two calls between Enter and Leave at once raise it to 2,
       while calls made one after another leave it at 1. */
    if (++active > maxActive) maxActive = active;
    pthread_mutex_unlock(&lock);
}

/* Must follow each Enter, or active stays raised and later peaks come out too high. */
static void Leave(void) {
    pthread_mutex_lock(&lock);
    --active;
    pthread_mutex_unlock(&lock);
}

/* Runs after Enter has released the lock, so a second thread can enter during the sleep and be
   counted. Sleeping under the lock would hide the overlap. */
static void Pause(void) {
    struct timespec t = {0, 20 * 1000 * 1000};
    nanosleep(&t, 0);
}

EXPORT int32_t d_Initialize(intptr_t window) { (void)window; Enter("init"); Leave(); return 3; }
EXPORT int32_t d_Finalize(void) { Enter("finalize"); Leave(); return 1; }
EXPORT int32_t d_SetupCCD(int32_t silent) { (void)silent; return 1; }
EXPORT int32_t d_GetOK(void) { return 1; }
EXPORT int32_t d_Subframe(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) {
    char text[80];
    snprintf(text, sizeof text, "sub:%d,%d,%d,%d,%d", x, y, w, h, bin);
    Enter(text);
    Leave();
    return 1;
}
EXPORT int32_t d_GetWidth(int32_t chip) { (void)chip; return 4; }
EXPORT int32_t d_GetHeight(int32_t chip) { (void)chip; return 2; }
EXPORT int32_t d_BinningCount(void) { return 1; }
EXPORT intptr_t d_BinningName(int32_t index) { return index == 0 ? (intptr_t)"1x1" : 0; }
EXPORT intptr_t d_GetName(void) { return (intptr_t)"Recorder"; }
EXPORT intptr_t d_GetInfo(void) { Enter("info"); Leave(); return (intptr_t)"recording"; }
EXPORT int32_t d_GetTemperature(void) { Enter("temp"); Pause(); Leave(); return -7250; }
EXPORT int32_t d_SetTemperature(int32_t value, int32_t second) {
    char text[40];
    snprintf(text, sizeof text, "set:%d,%d", value, second);
    Enter(text);
    Pause();
    Leave();
    return 1;
}
EXPORT int32_t d_StartExposure(int32_t ms, int32_t light) {
    char text[40];
    snprintf(text, sizeof text, "start:%d,%d", ms, light);
    Enter(text);
    Leave();
    /* The next two polls answer 1 and the third 0, as the count is compared before it drops: 2, 1,
       0. */
    exposingPolls = 2;
    return startAnswer;
}
EXPORT int32_t d_IsExposing(void) { Enter("poll"); Leave(); return exposingPolls-- > 0; }
EXPORT int32_t d_StartDownload(void) { Enter("download"); Leave(); return 1; }
EXPORT int32_t d_EndDownload(intptr_t buffer) { (void)buffer; Enter("enddownload"); Leave(); return 1; }
EXPORT int32_t d_ReadImage(intptr_t buffer) {
    uint16_t* p = (uint16_t*)buffer;
    Enter("read");
    /* Keeps the first four pixels as the caller left them, before the loop overwrites them, for
       record_marker to show. */
    memcpy(marker, p, sizeof marker);
    /* Fills 4 x 2 pixels with 100 to 107, matching the width and height above; the buffer must
       hold 16 bytes. */
    for (int i = 0; i < 8; ++i) p[i] = (uint16_t)(100 + i);
    Leave();
    return 1;
}
EXPORT int32_t d_InterruptExposure(void) { return 1; }
EXPORT int32_t d_MoveFrame(int32_t direction) {
    char text[20];
    snprintf(text, sizeof text, "move:%d", direction);
    Enter(text);
    Leave();
    return 1;
}
EXPORT int32_t d_IsColor(void) { return colour; }

/* What the tests set and read back. */
EXPORT void record_reset(int32_t start, int32_t isColour) {
    /* active is not cleared, so a call still running can leave without taking the count below
       zero. */
    pthread_mutex_lock(&lock);
    callLog[0] = 0;
    maxActive = 0;
    startAnswer = start;
    colour = isColour;
    pthread_mutex_unlock(&lock);
}
EXPORT intptr_t record_log(void) { return (intptr_t)callLog; }
EXPORT int32_t record_max_active(void) { return maxActive; }
EXPORT int32_t record_marker(int32_t i) { return marker[i]; }
