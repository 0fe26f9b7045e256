// The script's object-list functions: the targets of the telescope window's GOTO page, which
// need no connected mount.
#include "plugin/picamdesk/scripts/uScriptDesk.h"

#include "core/LibNumText.h"
#include "plugin/picamdesk/telescope/uFormTele.h"
#include "plugin/script/uScriptFunctions.h"

#include <string>

namespace {

// The window's answer for target n (kinds of TFormTele::ListQuery); "-1" without a window.
std::string TeleListAnswer(int kind, double n) {
    TFormTele* window = ScriptTelescopeWindow();
    return window != nullptr ? window->ListQuery(kind, n) : std::string("-1");
}

double TeleListNumber(int kind, double n) {
    double value = -1;
    return TryParseDouble(TeleListAnswer(kind, n), value) ? value : -1;
}

void TeleListCount(TFParam& p) {
    if (p.signature != sfNone) return;
    const TFormTele* window = ScriptTelescopeWindow();
    ResultNumber(p, window != nullptr ? window->ListCount() : 0);
}

bool TeleListPosition(TFParam& p, double& raHours, double& dec) {
    if (p.signature != sfN) return false;
    raHours = TeleListNumber(1, ArgNumber(p, 0));
    dec = TeleListNumber(2, ArgNumber(p, 0));
    return true;
}

void TeleListName(TFParam& p) {
    if (p.signature != sfN) return;
    ResultText(p, TeleListAnswer(3, ArgNumber(p, 0)));
}

void TeleListClear(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = ScriptTelescopeWindow()) window->ClearList();
}

void TeleListDelete(TFParam& p) {
    if (p.signature != sfN) return;
    ResultNone(p);
    if (TFormTele* window = ScriptTelescopeWindow()) window->DeleteListItem(ArgInteger(p, 0));
}

void TeleListOpen(TFParam& p) {
    if (p.signature != sfS) return;
    ResultNone(p);
    TFormTele* window = ScriptTelescopeWindow();
    if (window == nullptr || !window->LoadList(ArgText(p, 0))) ResultFail(p, "File not found");
}

void TeleListSort(TFParam& p) {
    if (p.signature != sfNone) return;
    ResultNone(p);
    if (TFormTele* window = ScriptTelescopeWindow()) window->SortList();
}

} // namespace

void RegisterTelescopeListScriptFunctions() {
    RegisterScriptFunctions({
        {"telescope.list.count", TeleListCount},
        {"telescope.list.ra", ResultFirstOf<TeleListPosition>}, {"telescope.list.dec", ResultSecondOf<TeleListPosition>},
        {"telescope.list.radec", ResultBothOf<TeleListPosition>},
        {"telescope.list.name$", TeleListName}, {"telescope.list.name", TeleListName},
        {"telescope.list.clear", TeleListClear},
        {"telescope.list.delete", TeleListDelete},
        {"telescope.list.open", TeleListOpen},
        {"telescope.list.sort", TeleListSort},
    });
}
