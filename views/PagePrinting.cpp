#include "views/PagePrinting.h"

TPagePrinter& PagePrinter() {
    static TPagePrinter printer;
    return printer;
}
