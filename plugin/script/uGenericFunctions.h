#pragma once
// The generic script functions: text files, clipboard, folders, message box, strings,
// mathematics, time and sound. The look-up passes names it does not know on to the device table.
#include "plugin/script/uScriptValues.h"

#include <string>

TScriptFunction FindGenericFunction(const std::string& name);
