#pragma once
// Printing a document of several pages (the text line printer): the printer dialog, then the
// whole job on the program's printer, which starts its own pages. The app installs it; while it
// is empty nothing prints.
#include <functional>
#include <string>

class QPagedPaintDevice;

using TPagePrint = std::function<bool(QPagedPaintDevice& printer)>;
// False when the dialog was cancelled or the job did not print.
using TPagePrinter = std::function<bool(const std::string& title, const TPagePrint& print)>;

TPagePrinter& PagePrinter();
