#pragma once
// The host callback handed to every plug-in: one function that serves the request codes of the
// plug-in interface on the user-interface thread, the image references it hands out, and the
// services of other parts of the program that some requests reach once those parts register.
#include "core/PluginAbi.h"

#include <string>

class QMdiSubWindow;
class TVelmoDocument;

extern "C" intptr_t PluginHostCallback(int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t reserved);

// The reference of an image window (0 for none): the same value while the window lives, and
// never one that another window had in this run.
int32_t PluginImageReference(QMdiSubWindow* window);

// The two-image blink window on the active image and another one, in automatic mode.
class TPluginBlinkService {
public:
    virtual ~TPluginBlinkService() = default;
    virtual void Blink2(TVelmoDocument& active, TVelmoDocument& other) = 0;
};

// The star atlas: its window, if it exists, takes a position (degrees); StarAtlas opens it there.
class TPluginAtlasService {
public:
    virtual ~TPluginAtlasService() = default;
    virtual bool AtlasExists() const = 0;
    virtual void SetPluginPosition(double ra, double dec) = 0;
    virtual void StarAtlas(double ra, double dec) = 0;
};

// A calibration run with a "#PREPROCESSING" parameter text; answers the run's result.
class TPluginPreprocessService {
public:
    virtual ~TPluginPreprocessService() = default;
    virtual int32_t RunPreprocessing(const std::string& parameters) = 0;
};

// Applies a recorded macro (slot 1..4) to a document.
class TPluginMacroService {
public:
    virtual ~TPluginMacroService() = default;
    virtual void ApplyMacroToDocument(int slot, TVelmoDocument& document) = 0;
};

// A request whose service is not registered answers 0.
struct TPluginServices {
    TPluginBlinkService* Blink = nullptr;
    TPluginAtlasService* Atlas = nullptr;
    TPluginPreprocessService* Preprocess = nullptr;
    TPluginMacroService* Macros = nullptr;
};
TPluginServices& PluginServices();
