#pragma once
// The C entry points of a camera driver library ("d_" or "g_" + name + ".so"), older family
// (ccd_*) and newer family (d_*). Numbers keep their 32-bit meaning; every argument or result that
// can carry a pointer (host window, buffers, texts) is intptr_t. Texts are 8-bit, zero-terminated
// and owned by the driver. Buffers are 16-bit pixels, row-major.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*TDriverQuery)(void);                        /* answers a number */
typedef intptr_t (*TDriverText)(void);                        /* answers a text */
typedef int32_t (*TDriverInt)(int32_t value);                 /* one number in, a number out */
typedef intptr_t (*TDriverIndexText)(int32_t index);          /* binning name of an index */
typedef int32_t (*TDriverBuffer)(intptr_t buffer);            /* buffer or row address */
typedef int32_t (*TDriverNames)(intptr_t names);              /* eight text pointers to fill */
typedef int32_t (*TDriverWindow)(int32_t x, int32_t y, int32_t w, int32_t h, int32_t bin);
typedef int32_t (*TDriverModifyWindow)(int32_t dx, int32_t dy, int32_t a, int32_t b, int32_t c);
typedef int32_t (*TDriverStart)(int32_t ms, int32_t light);
typedef int32_t (*TDriverExposeRead)(int32_t ms, int32_t light, intptr_t buffer);
typedef int32_t (*TDriverSetTemperature)(int32_t milliDegrees, int32_t second);
typedef int32_t (*TDriverCommand)(int32_t command, intptr_t argument);
typedef int32_t (*TDriverInit)(intptr_t hostWindow);
typedef int32_t (*TDriverOption)(intptr_t key, intptr_t value);

#ifdef __cplusplus
}
#endif

/* The words a reader finds in a buffer before a whole-frame read. */
enum { DRIVER_MARKER_1 = 0xDEAD, DRIVER_MARKER_2 = 0xBEEF };
/* The temperature answer of a camera that has told none (yet, or since it dropped): no camera
   reads that cold. */
#define DRIVER_NO_TEMPERATURE INT32_MIN
