/*
 * Gathers the entry points of one camera in a table of typed function pointers, so that calling
 * code looks the same for a loaded library and for a simulator. Binding code fills the slots it
 * has, and the rest stay null.
 */
#pragma once
// One camera's table of driver entries: the same 37 slots for both driver families and the
// built-in simulators. An empty slot is null.
#include "plugin/camera/uCameraDriver.h"

// Drivers take pointers as integers.
inline intptr_t DriverAddress(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Slots that share a type, such as GetWidth and GetHeight, can be swapped without a compiler
// error.
struct TCameraEntries {
    // Thousandths of a degree in the simulators: -5500 is -5.5.
    TDriverQuery GetTemperature = nullptr;        // 1
    // The simulators leave this null and deliver whole frames through ReadImage.
    TDriverQuery GetBlockMode = nullptr;          // 2
    TDriverQuery GetOk = nullptr;                 // 3
    TDriverQuery StartDownload = nullptr;         // 4
    TDriverQuery EndExposure = nullptr;           // 5
    TDriverQuery StopExposure = nullptr;          // 6
    TDriverQuery Exposing = nullptr;              // 7
    TDriverQuery BinningCount = nullptr;          // 8
    TDriverQuery GetFamily = nullptr;             // 9
    TDriverQuery IsColor = nullptr;               // 10
    TDriverQuery Finalize = nullptr;              // 11
    TDriverInit Initialize = nullptr;             // 12
    TDriverInt ShowDialog = nullptr;              // 13
    // The simulators ignore the argument and answer the frame width last set through WindowMode.
    TDriverInt GetWidth = nullptr;                // 14
    TDriverInt GetHeight = nullptr;               // 15
    TDriverInt MoveFrame = nullptr;               // 16
    TDriverInt SetSelfGuideRows = nullptr;        // 17
    TDriverInt GuiVersion = nullptr;              // 18
    TDriverInt CameraMode = nullptr;              // 19
    TDriverText GetTitle = nullptr;               // 20
    TDriverText GetStatistics = nullptr;          // 21
    TDriverBuffer ReadLine = nullptr;             // 22
    TDriverBuffer ReadImage = nullptr;            // 23
    TDriverBuffer EndDownload = nullptr;          // 24
    TDriverWindow WindowMode = nullptr;           // 25
    TDriverModifyWindow ModifyWindow = nullptr;   // 26
    // The simulators bind this and WindowMode to the same function, so either one changes the same
    // frame.
    TDriverWindow GuideWindowMode = nullptr;      // 27
    TDriverCommand ExtCommand = nullptr;          // 28
    TDriverSetTemperature SetTemperature = nullptr; // 29
    TDriverIndexText BinningName = nullptr;       // 30
    TDriverNames GetModes = nullptr;              // 31
    TDriverStart StartExposure = nullptr;         // 32
    TDriverExposeRead FastExposure = nullptr;     // 33
    TDriverExposeRead GuideExposure = nullptr;    // 34
    TDriverCommand Telescope = nullptr;           // 35
    TDriverCommand FilterWheel = nullptr;         // 36
    // The camera simulator reads both arguments as addresses of zero-terminated texts.
    TDriverOption SetOption = nullptr;            // 37
};
