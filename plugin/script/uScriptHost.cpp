#include "plugin/script/uScriptHost.h"

#include "core/LibNumeric.h"

#include <cstdio>

namespace {

class THeadlessScriptHost final : public TScriptHost {
public:
    bool InputText(const std::string&, const std::string&, std::string& text) override {
        text.clear();
        return false;
    }
    void Message(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    void Beep() override {}
    bool PlaySound(const std::string&) override { return false; }
    uint32_t TickCount() override { return static_cast<uint32_t>(static_cast<int64_t>(TimerMs())); }
};

} // namespace

TScriptHost& HeadlessScriptHost() {
    static THeadlessScriptHost host;
    return host;
}
