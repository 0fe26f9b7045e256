#include "plugin/script/uScriptFunctions.h"

#include <unordered_map>

namespace {

std::unordered_map<std::string, TScriptFunction>& ScriptFunctionTable() {
    static std::unordered_map<std::string, TScriptFunction> table;
    return table;
}

} // namespace

void RegisterScriptFunctions(std::initializer_list<TScriptFunctionEntry> entries) {
    auto& table = ScriptFunctionTable();
    for (const TScriptFunctionEntry& entry : entries) table[entry.name] = entry.handler;
}

TScriptFunction FindScriptFunction(const std::string& name) {
    if (name.size() < 2) return nullptr;
    const auto& table = ScriptFunctionTable();
    const auto found = table.find(name);
    return found != table.end() ? found->second : nullptr;
}
