// The script language's reference pages against the interpreter's function tables: every function
// the language knows is documented, and every name the pages document as a function exists.
#include "plugin/script/uGenericFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kTree = VELMORIX_SOURCE_TREE;

std::string SourceText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of the table entries {"name", Handler...} in a text.
void AddTableNames(const std::string& text, std::set<std::string>& names) {
    static const std::regex entry(R"re(\{"([^"]+)",\s*[A-Z])re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
}

std::set<std::string> GenericNames() {
    std::set<std::string> names;
    AddTableNames(SourceText(kTree + "/plugin/script/uGenericFunctions.cpp"), names);
    return names;
}

// The names the plug-in's modules register, from each RegisterScriptFunctions({...}) call.
std::set<std::string> DeviceNames() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kTree + "/plugin/picamdesk/scripts")) {
        if (entry.path().extension() != ".cpp") continue;
        const std::string text = SourceText(entry.path());
        for (size_t at = text.find("RegisterScriptFunctions({"); at != std::string::npos;
             at = text.find("RegisterScriptFunctions({", at + 1))
            AddTableNames(text.substr(at, text.find("});", at) - at), names);
    }
    return names;
}

// The function names the reference pages document: each <code> that begins a <dt> item's forms.
std::set<std::string> DocumentedNames(std::set<std::string>* generic = nullptr) {
    static const std::regex item(R"(<dt>([\s\S]*?)</dt>)");
    static const std::regex form(R"(<code>([A-Za-z_][\w.$]*))");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kTree + "/help/program")) {
        const std::string file = entry.path().filename().string();
        if (!file.starts_with("ccdscript_") || entry.path().extension() != ".html") continue;
        const std::string page = SourceText(entry.path());
        for (auto it = std::sregex_iterator(page.begin(), page.end(), item); it != std::sregex_iterator(); ++it) {
            const std::string forms = (*it)[1].str();
            for (auto name = std::sregex_iterator(forms.begin(), forms.end(), form); name != std::sregex_iterator();
                 ++name) {
                names.insert((*name)[1].str());
                if (generic != nullptr && file == "ccdscript_generic.html") generic->insert((*name)[1].str());
            }
        }
    }
    return names;
}

} // namespace

// The source tables read here are the ones the interpreter binds.
TEST(ScriptReference, TheTablesReadFromTheSourcesAreTheInterpreters) {
    const std::set<std::string> generic = GenericNames();
    EXPECT_GT(generic.size(), 80u);
    for (const std::string& name : generic) EXPECT_NE(FindGenericFunction(name), nullptr) << name;
    EXPECT_GT(DeviceNames().size(), 130u);
}

TEST(ScriptReference, EveryFunctionOfTheLanguageIsDocumented) {
    std::set<std::string> generic;
    const std::set<std::string> documented = DocumentedNames(&generic);
    for (const std::string& name : GenericNames())
        EXPECT_TRUE(generic.count(name)) << name << " is not on ccdscript_generic.html";
    for (const std::string& name : DeviceNames())
        EXPECT_TRUE(documented.count(name)) << name << " is not on the script function pages";
}

TEST(ScriptReference, EveryDocumentedFunctionExists) {
    const std::set<std::string> generic = GenericNames();
    const std::set<std::string> device = DeviceNames();
    for (const std::string& name : DocumentedNames()) {
        // The interpreter looks names up in lower case: a page must spell them as the table does.
        EXPECT_TRUE(generic.count(name) || device.count(name)) << name << " is documented but is no function";
    }
}
