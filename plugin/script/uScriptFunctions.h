#pragma once
// The table of the device, image, astronomy and system script functions. The script library
// knows none of the devices: the module that drives them registers its handlers at start.
#include "plugin/script/uScriptValues.h"

#include <initializer_list>
#include <string>

struct TScriptFunctionEntry {
    const char* name; // lower case
    TScriptFunction handler;
};

// Adds the entries; a name already registered takes the new handler.
void RegisterScriptFunctions(std::initializer_list<TScriptFunctionEntry> entries);

// The handler of a lower-case name, or none.
TScriptFunction FindScriptFunction(const std::string& name);
