// The built plug-in as a host loads it: its entry points, with a callback that notes each request.
#include "tests/plugin/picamdesk/RecordingHost.h"
#include "tests/views/controls/TestApplication.h"

#include <QWidget>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

struct LoadedPluginTest : TWithApplication, ::testing::Test {
    void* library = dlopen(VELMORIX_PICAMDESK, RTLD_NOW | RTLD_LOCAL);
    ~LoadedPluginTest() override {
        if (library != nullptr) dlclose(library);
    }
    template <class T> T Entry(const char* name) { return reinterpret_cast<T>(dlsym(library, name)); }
};

TEST_F(LoadedPluginTest, TheEntryPointsAnswerTheHostAndNothingElseIsExported) {
    ASSERT_NE(library, nullptr) << dlerror();
    auto initialize = Entry<TPluginInitialize>("pi_initialize");
    auto activate = Entry<TPluginActivate>("pi_activate");
    auto command = Entry<TPluginCommand>("pi_command");
    auto finalize = Entry<TPluginFinalize>("pi_finalize");
    ASSERT_TRUE(initialize && activate && command && finalize);
    // Its link and copy of core stay inside.
    EXPECT_EQ(dlsym(library, "HostCallback"), nullptr);

    TRecordingHost::Reset();
    QWidget host;
    char caption[PLUGIN_TEXT_SIZE] = "caption", hint[PLUGIN_TEXT_SIZE] = "hint";
    EXPECT_EQ(initialize(TRecordingHost::Callback, caption, hint, &host), 48);
    EXPECT_STREQ(caption, "caption");
    EXPECT_STREQ(hint, "hint");
    activate(0, nullptr);
    activate(0, nullptr);
    EXPECT_EQ(TRecordingHost::requests,
              (std::vector<std::string>{"17 0 0 0 0", "33 600 0 0 0", "17 0 0 0 0", "33 600 0 0 0"}));
    // Without a telescope window the panel takes no goto.
    EXPECT_EQ(command(2, 180000000, 45000000, 0), 0);
    finalize(&host);
    EXPECT_EQ(initialize(TRecordingHost::Callback, nullptr, nullptr, &host), 304);
    finalize(&host);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
