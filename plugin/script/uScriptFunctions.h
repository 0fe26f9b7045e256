#pragma once
// The table of camera, guider, focuser and filter-wheel script functions.
#include "plugin/script/uScriptValues.h"

#include <string>

// The handler of a lower-case name, or none.
TScriptFunction FindScriptFunction(const std::string& name);
