#include "plugin/script/uScriptFunctions.h"

// The device functions come with the device layer; until then the table is empty.
TScriptFunction FindScriptFunction(const std::string&) { return nullptr; }
