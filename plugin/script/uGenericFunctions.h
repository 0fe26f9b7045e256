#pragma once
// The generic script functions: text files, clipboard, folders, message box, strings,
// mathematics, time and sound. The look-up passes names it does not know on to the device table.
#include "plugin/script/uScriptValues.h"

#include <string>

TScriptFunction FindGenericFunction(const std::string& name);

// A missing file is made with the text; otherwise a text that is not empty is added to its end.
// False when the file cannot be written.
bool AppendTextFile(const std::string& path, const std::string& text);
