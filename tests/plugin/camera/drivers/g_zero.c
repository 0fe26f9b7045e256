/* A test driver of the newer family whose every entry answers 0, a null or an empty text. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t d_Initialize(intptr_t window) { (void)window; return 0; }
EXPORT int32_t d_Finalize(void) { return 0; }
EXPORT int32_t d_SetupCCD(int32_t silent) { (void)silent; return 0; }
EXPORT int32_t d_GetOK(void) { return 0; }
EXPORT int32_t d_Subframe(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin) { (void)x; (void)y; (void)w; (void)h; (void)bin; return 0; }
/* With the height below also 0, this describes a frame without pixels. */
EXPORT int32_t d_GetWidth(int32_t chip) { (void)chip; return 0; }
EXPORT int32_t d_GetHeight(int32_t chip) { (void)chip; return 0; }
/* The one answer that is not 0: three binnings are announced, but d_BinningName gives a null for
   each, so a caller looping over the count meets null names. */
EXPORT int32_t d_BinningCount(void) { return 3; }
EXPORT intptr_t d_BinningName(int32_t index) { (void)index; return 0; }
/* An empty text here and a null from d_GetInfo below cover both ways of having nothing to say. */
EXPORT intptr_t d_GetName(void) { return (intptr_t)""; }
EXPORT intptr_t d_GetInfo(void) { return 0; }
EXPORT int32_t d_GetTemperature(void) { return 0; }
EXPORT int32_t d_StartExposure(int32_t ms, int32_t light) { (void)ms; (void)light; return 0; }
EXPORT int32_t d_IsExposing(void) { return 0; }
EXPORT int32_t d_StartDownload(void) { return 0; }
EXPORT int32_t d_EndDownload(intptr_t buffer) { (void)buffer; return 0; }
/* The buffer is not touched, so it keeps whatever the caller put there. */
EXPORT int32_t d_ReadImage(intptr_t buffer) { (void)buffer; return 0; }
EXPORT int32_t d_InterruptExposure(void) { return 0; }
EXPORT int32_t d_MoveFrame(int32_t direction) { (void)direction; return 0; }
EXPORT int32_t d_IsColor(void) { return 0; }
/* This entry and the two after it have no counterpart in d_record.c. */
EXPORT int32_t d_Telescope(int32_t command, intptr_t argument) { (void)command; (void)argument; return 0; }
EXPORT int32_t d_FilterWheel(int32_t command, intptr_t argument) { (void)command; (void)argument; return 0; }
EXPORT int32_t d_SetOption(intptr_t key, intptr_t value) { (void)key; (void)value; return 0; }
