#pragma once
// ADES files read back: the XML form and the pipe-separated PSV form, the optical observations
// and the context of their blocks. Fields this program does not use are passed over.
#include "engine/AdesReport.h"

#include <string>
#include <string_view>

// False, with the reason in error, when the text is neither form or is damaged; the first
// block's context stands for the report, each observation keeps its own station.
bool ReadAdesText(std::string_view text, TAdesReport& report, std::string& error);
