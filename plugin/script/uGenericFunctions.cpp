#include "plugin/script/uGenericFunctions.h"

#include "plugin/script/uScriptFunctions.h"
#include "plugin/script/uScriptHost.h"
#include "plugin/script/uScriptNumText.h"

#include "core/LibFolders.h"
#include "core/LibNumText.h"
#include "core/LibNumeric.h"
#include "core/LibRandom.h"
#include "core/LibSafeFile.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Signatures of the accepted argument forms.
enum : int32_t { fNone = 0, fN = 1, fS = 2, fNN = 5, fNS = 6, fSN = 9, fSS = 10, fSNN = 37 };

// The longest text a function makes, as for the files it reads.
constexpr size_t kMaxText = 68000000;

const std::string& S(const TFParam& p, int i) { return p.args[i]->text; }
double N(const TFParam& p, int i) { return p.args[i]->value; }
int32_t I(const TFParam& p, int i) { return ToInteger(p.args[i]->value); }

size_t CheckedLength(int64_t length) {
    if (length < 0) return 0;
    if (static_cast<uint64_t>(length) > kMaxText) throw std::length_error("script text too long");
    return static_cast<size_t>(length);
}

// Files

enum class TReadResult { Read, CannotOpen, TooLarge };

// A file longer than a text may be is refused whole: a cut text saved back would lose the rest.
TReadResult ReadTextFile(const std::string& path, std::string& text) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return TReadResult::CannotOpen;
    const uintmax_t size = fs::file_size(path, error);
    if (error) return TReadResult::CannotOpen;
    if (size > kMaxText) return TReadResult::TooLarge;
    std::ifstream file(path, std::ios::binary);
    if (!file) return TReadResult::CannotOpen;
    text.assign(static_cast<size_t>(size), '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(file.gcount()));
    // Grown past the limit since it was measured: still refused, never cut.
    if (file.peek() != std::char_traits<char>::eof()) {
        text.clear();
        return TReadResult::TooLarge;
    }
    return file.bad() ? TReadResult::CannotOpen : TReadResult::Read;
}

void OpenText(TFParam& p) {
    if (p.signature != fS) return;
    ResultText(p, {});
    switch (ReadTextFile(S(p, 0), p.result.text)) {
    case TReadResult::Read:
        break;
    case TReadResult::CannotOpen:
        ResultFail(p, "Cannot open file");
        break;
    case TReadResult::TooLarge:
        ResultFail(p, "File too large");
        break;
    }
}

void SaveText(TFParam& p) {
    if (p.signature != fSS) return;
    ResultNone(p);
    if (!WriteFileReplacing(S(p, 1), S(p, 0))) ResultFail(p, "Cannot save file");
}

void AppendText(TFParam& p) {
    if (p.signature != fSS) return;
    ResultNone(p);
    if (!AppendToFile(S(p, 1), S(p, 0))) ResultFail(p, "Cannot save file");
}

void CopyText(TFParam& p) {
    if (p.signature != fS) return;
    ResultNone(p);
    ClipboardSetText(S(p, 0));
}

void PasteText(TFParam& p) {
    if (p.signature != fNone) return;
    ResultText(p, ClipboardGetText().value_or(std::string()));
}

std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// The names in a folder that match the mask, hidden ones too, joined with CR LF.
std::string ListFolder(const std::string& folder, const std::string& mask, bool folders) {
    if (folder.empty()) return {};
    const std::string base = IncludeBackslash(Slashed(folder));
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError) != folders) continue;
        const std::string name = it->path().filename().string();
        if (MatchesFileMask(name, mask)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : "\r\n") + name;
    return list;
}

void FindFiles(TFParam& p) {
    if (p.signature != fSS) return;
    ResultText(p, ListFolder(S(p, 0), S(p, 1), false));
}

void FindDirs(TFParam& p) {
    if (p.signature != fSS) return;
    ResultText(p, ListFolder(S(p, 0), S(p, 1), true));
}

void CreateDir(TFParam& p) {
    if (p.signature != fS) return;
    p.result.type = vtBoolean;
    std::error_code error;
    p.result.value = !S(p, 0).empty() && fs::create_directory(S(p, 0), error) && !error ? 1.0 : 0.0;
}

void Message(TFParam& p) {
    if (p.signature != fS) return;
    ResultNone(p);
    p.host->Message("Script", S(p, 0));
}

// Strings

template <char From, char To>
void MapLetters(TFParam& p) {
    if (p.signature != fS) return;
    std::string text = S(p, 0);
    for (char& c : text)
        if (c >= From && c <= static_cast<char>(From + 25)) c = static_cast<char>(c - From + To);
    ResultText(p, std::move(text));
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

void LTrim(TFParam& p) {
    if (p.signature != fS) return;
    const std::string& text = S(p, 0);
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlankOrControl);
    ResultText(p, std::string(first, text.end()));
}

void RTrim(TFParam& p) {
    if (p.signature != fS) return;
    const std::string& text = S(p, 0);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankOrControl);
    ResultText(p, std::string(text.begin(), last.base()));
}

void Chr(TFParam& p) {
    if (p.signature != fN) return;
    ResultText(p, std::string(1, static_cast<char>(I(p, 0) & 0xFF)));
}

void Hex(TFParam& p) {
    if (p.signature != fN) return;
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(I(p, 0)));
    ResultText(p, text);
}

void Str(TFParam& p) {
    if (p.signature == fN) ResultText(p, FormatScriptNumber(N(p, 0)));
    else if (p.signature == fS) ResultText(p, S(p, 0));
}

void StrDup(TFParam& p) {
    if (p.signature != fNS) return;
    ResultText(p, {});
    const std::string& unit = S(p, 1);
    const int64_t count = std::max(0, I(p, 0));
    std::string& text = p.result.text;
    text.reserve(CheckedLength(count * static_cast<int64_t>(unit.size())));
    text = unit;
    // Doubling copies fewer times than appending the unit count times.
    while (!text.empty() && static_cast<int64_t>(text.size()) * 2 <= count * static_cast<int64_t>(unit.size()))
        text += text;
    if (count > 0) text.append(text, 0, count * unit.size() - text.size());
    else text.clear();
}

void Tab(TFParam& p, bool left) {
    if (p.signature != fSN) return;
    const std::string& text = S(p, 0);
    const size_t width = CheckedLength(I(p, 1));
    const std::string pad(width > text.size() ? width - text.size() : 0, ' ');
    ResultText(p, left ? text + pad : pad + text);
}
void LTab(TFParam& p) { Tab(p, true); }
void RTab(TFParam& p) { Tab(p, false); }

void Left(TFParam& p) {
    if (p.signature != fSN) return;
    ResultText(p, S(p, 0).substr(0, static_cast<size_t>(std::max(0, I(p, 1)))));
}

void Right(TFParam& p) {
    if (p.signature != fSN) return;
    const std::string& text = S(p, 0);
    const size_t count = std::min(text.size(), static_cast<size_t>(std::max(0, I(p, 1))));
    ResultText(p, text.substr(text.size() - count));
}

void Mid(TFParam& p) {
    if (p.signature != fSNN) return;
    const std::string& text = S(p, 0);
    const size_t start = static_cast<size_t>(std::max(1, I(p, 1))) - 1;
    const size_t count = static_cast<size_t>(std::max(0, I(p, 2)));
    ResultText(p, start < text.size() ? text.substr(start, count) : std::string());
}

void Format(TFParam& p) {
    if (p.signature != fNS) return;
    ResultText(p, FormatPicture(N(p, 0), S(p, 1)));
}

void Asc(TFParam& p) {
    if (p.signature != fS) return;
    ResultNumber(p, S(p, 0).empty() ? 0.0 : static_cast<unsigned char>(S(p, 0)[0]));
}

void Len(TFParam& p) {
    if (p.signature != fS) return;
    ResultNumber(p, static_cast<double>(S(p, 0).size()));
}

void Val(TFParam& p) {
    if (p.signature != fS) return;
    double value = 0.0;
    ResultNumber(p, TryParseDoublePrefix(S(p, 0), value) ? value : 0.0);
}

void Count(TFParam& p) {
    if (p.signature != fS) return;
    const std::string& text = S(p, 0);
    double lines = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\r' || text[i] == '\n') ++lines;
    }
    ResultNumber(p, lines);
}

// Mathematics: a fault gives a value that is not finite, which the interpreter reports.

template <double (*F)(double)>
void Math(TFParam& p) {
    if (p.signature != fN) return;
    ResultNumber(p, F(N(p, 0)));
}

double Ln(double x) { return x > 0 ? std::log(x) : NAN; }
double Log2(double x) { return x > 0 ? std::log2(x) : NAN; }
double Log10(double x) { return x > 0 ? std::log10(x) : NAN; }
double Abs(double x) { return std::fabs(x); }
double Exp(double x) { return std::exp(x); }
double Sqr(double x) { return std::sqrt(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return std::atan(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Asinh(double x) { return std::asinh(x); }
double Acosh(double x) { return std::acosh(x); }
double Atanh(double x) { return std::atanh(x); }
double DegToRad(double x) { return x * kDegree; }
double RadToDeg(double x) { return x / kDegree; }
double Fix(double x) { return std::trunc(x); }
double Int(double x) { return std::floor(x); }
double Frac(double x) { return x - std::trunc(x); }
double Sgn(double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; }

void Atan2(TFParam& p) {
    if (p.signature != fNN) return;
    ResultNumber(p, std::atan2(N(p, 0), N(p, 1)));
}

void Modulo(TFParam& p) {
    if (p.signature != fNN) return;
    ResultNumber(p, std::hypot(N(p, 0), N(p, 1)));
}

void Pi(TFParam& p) {
    if (p.signature != fNone) return;
    ResultNumber(p, std::numbers::pi);
}

void Round(TFParam& p) {
    if (p.signature == fN) {
        ResultNumber(p, RoundHalfEven(N(p, 0)));
    } else if (p.signature == fNN) {
        const double scale = std::pow(10.0, std::clamp(RoundHalfEven(N(p, 1)), 0.0, 9.0));
        ResultNumber(p, RoundHalfEven(N(p, 0) * scale) / scale);
    }
}

void Rnd(TFParam& p) {
    if (p.signature == fNone) ResultNumber(p, RandomUniform());
    else if (p.signature == fN) ResultNumber(p, RandomUniform() * N(p, 0));
}

// Time and sound

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

void Time(TFParam& p) {
    if (p.signature != fNone) return;
    const std::tm now = LocalNow();
    char text[32];
    std::snprintf(text, sizeof text, "%.02d %.02d %.02d", now.tm_hour, now.tm_min, now.tm_sec);
    ResultText(p, text);
}

void Date(TFParam& p) {
    if (p.signature != fNone) return;
    const std::tm now = LocalNow();
    char text[32];
    std::snprintf(text, sizeof text, "%.04d %.02d %.02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    ResultText(p, text);
}

void Crlf(TFParam& p) {
    if (p.signature != fNone) return;
    ResultText(p, "\r\n");
}

void Timer(TFParam& p) {
    if (p.signature != fNone) return;
    ResultNumber(p, p.host->TickCount() / 1000.0);
}

void Beep(TFParam& p) {
    if (p.signature != fNone) return;
    ResultNone(p);
    p.host->Beep();
}

void PlaySound(TFParam& p) {
    if (p.signature != fS) return;
    ResultNone(p);
    std::string path = Slashed(S(p, 0));
    if (!path.starts_with('/')) path = ProgramFolder() + path;
    std::error_code error;
    if (!fs::is_regular_file(path, error)) ResultFail(p, "PlaySound()  file not found");
    else p.host->PlaySound(path);
}

// Short waits sleep here; longer ones become a pause the driver resumes.
void Wait(TFParam& p) {
    if (p.signature != fN) return;
    ResultNone(p);
    const double seconds = N(p, 0);
    if (!(seconds > 0 && seconds <= 1e9)) return;
    if (seconds > 0.5) {
        p.runState = rsPause;
        p.pauseMs = static_cast<int32_t>(RoundHalfEven(seconds * 1000.0));
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(seconds * 1000.0));
    }
}

const std::unordered_map<std::string_view, TScriptFunction>& GenericFunctions() {
    static const std::unordered_map<std::string_view, TScriptFunction> table{
        {"opentext$", OpenText}, {"opentext", OpenText},
        {"savetext$", SaveText}, {"savetext$s", SaveText}, {"savetext", SaveText},
        {"appendtext$", AppendText}, {"appendtext", AppendText},
        {"copytext$", CopyText}, {"copytext", CopyText},
        {"pastetext$", PasteText}, {"pastetext", PasteText},
        {"findfile$", FindFiles}, {"findfiles", FindFiles},
        {"finddir$", FindDirs}, {"finddirs", FindDirs},
        {"createdir", CreateDir}, {"message", Message},
        {"lcase$", MapLetters<'A', 'a'>}, {"lcase", MapLetters<'A', 'a'>},
        {"ucase$", MapLetters<'a', 'A'>}, {"ucase", MapLetters<'a', 'A'>},
        {"ltrim$", LTrim}, {"ltrim", LTrim}, {"rtrim$", RTrim}, {"rtrim", RTrim},
        {"chr$", Chr}, {"chr", Chr}, {"hex$", Hex}, {"hex", Hex}, {"str$", Str}, {"str", Str},
        {"strdup", StrDup}, {"ltab$", LTab}, {"ltab", LTab}, {"rtab$", RTab}, {"rtab", RTab},
        {"left$", Left}, {"left", Left}, {"right$", Right}, {"right", Right},
        {"format$", Format}, {"format", Format}, {"mid$", Mid}, {"mid", Mid},
        {"abs", Math<Abs>}, {"ln", Math<Ln>}, {"log2", Math<Log2>}, {"log10", Math<Log10>},
        {"exp", Math<Exp>}, {"sqr", Math<Sqr>}, {"sin", Math<Sin>}, {"cos", Math<Cos>}, {"tan", Math<Tan>},
        {"atan", Math<Atan>}, {"acos", Math<Acos>}, {"asin", Math<Asin>},
        {"sinh", Math<Sinh>}, {"cosh", Math<Cosh>}, {"tanh", Math<Tanh>},
        {"asinh", Math<Asinh>}, {"acosh", Math<Acosh>}, {"atanh", Math<Atanh>},
        {"atan2", Atan2}, {"modulo", Modulo}, {"degtorad", Math<DegToRad>}, {"radtodeg", Math<RadToDeg>},
        {"pi", Pi}, {"fix", Math<Fix>}, {"int", Math<Int>}, {"frac", Math<Frac>}, {"sgn", Math<Sgn>},
        {"round", Round}, {"rnd", Rnd}, {"asc", Asc}, {"len", Len}, {"val", Val}, {"count", Count},
        {"time$", Time}, {"time", Time}, {"date$", Date}, {"date", Date}, {"crlf$", Crlf}, {"crlf", Crlf},
        {"timer", Timer}, {"beep", Beep}, {"playsound", PlaySound}, {"wait", Wait}, {"pause", Wait},
    };
    return table;
}

} // namespace

TScriptFunction FindGenericFunction(const std::string& name) {
    if (name.size() < 2) return nullptr;
    std::string lower = name;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    const auto& table = GenericFunctions();
    const auto found = table.find(lower);
    return found != table.end() ? found->second : FindScriptFunction(lower);
}

