// The script page's favourite scripts ("favscripts.ini") on any bytes: the list, a new entry, its
// file written and read again, and the menu of its entries.
#include "FuzzFile.h"
#include "FuzzQt.h"
#include "plugin/picamdesk/scripts/uRecentFiles.h"

#include <QMenu>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureFuzzApplication();
    const std::string path = FuzzFolder() + "favscripts.ini";
    WriteFuzzBytes(path, data, size);
    TRecentFiles list(path);
    list.Load();
    if (list.Count() > TRecentFiles::kMaxEntries) __builtin_trap();
    list.Add(size > 0 && data[0] % 2 == 0 ? list.Item(list.Count() - 1) : "/home/me/plan.txt");
    list.Save();
    TRecentFiles again(path);
    again.Load();
    // A name that ends in a carriage return reads as the line of a CR LF file would.
    const std::string first = list.Item(0);
    if (again.Count() > TRecentFiles::kMaxEntries || (!first.ends_with('\r') && again.Item(0) != first))
        __builtin_trap();
    QMenu menu;
    again.FillMenu(menu, [](int) {});
    return 0;
}
