#pragma once
// Finds the help context numbers that the program's sources open: the arguments of
// ShowHelpContext and of the helpers that hand a number on to it (the dialogs' button row, the
// live filter form), the plug-in's HOST_HELP_CONTEXT callbacks, and the contexts that windows
// carry for F1 (SetHelpContext, and the helpers that set it).
#include <set>
#include <string>
#include <vector>

struct THelpContextScan {
    std::set<int> contexts;
    // Those that F1 reaches too: the window or dialog carries the context.
    std::set<int> keyContexts;
    // "file: expression" of each argument whose number the scan cannot tell.
    std::vector<std::string> unknown;
};

// Every .cpp and .h file under the folders, searched as they are.
THelpContextScan ScanHelpContexts(const std::vector<std::string>& folders);

// The same for one source text (whitespace may run over lines).
void ScanHelpSource(const std::string& file, const std::string& text, THelpContextScan& scan);
