#include "engine/AdesRead.h"

#include "core/LibNumText.h"
#include "core/LibStrings.h"

#include <cstdint>
#include <memory>
#include <regex>
#include <vector>

namespace {

std::string AdesFileText(std::string_view s) { return std::string(TrimText(s)); }



struct TAdesElement {
    std::string Name;
    std::string Text;
    std::vector<std::unique_ptr<TAdesElement>> Children;
    const TAdesElement* Child(const std::string& name) const {
        for (const auto& c : Children)
            if (c->Name == name) return c.get();
        return nullptr;
    }
};

// The little of XML that ADES files use: elements, text, the five entities and character
// references, comments, processing instructions and CDATA; attributes are passed over.
class TAdesXmlReader {
public:
    explicit TAdesXmlReader(std::string_view text) : text_(text) {}

    std::unique_ptr<TAdesElement> Document(std::string& error) {
        auto root = std::make_unique<TAdesElement>();
        SkipMisc();
        if (!Element(*root, 0)) {
            error = error_.empty() ? "no XML element" : error_;
            return nullptr;
        }
        SkipMisc();
        if (at_ != text_.size()) {
            error = "text after the document's element";
            return nullptr;
        }
        return root;
    }

private:
    static constexpr int kMaxDepth = 16;

    bool Starts(std::string_view s) const { return text_.substr(at_).starts_with(s); }
    bool SkipPast(std::string_view end) {
        const std::size_t found = text_.find(end, at_);
        if (found == std::string_view::npos) return false;
        at_ = found + end.size();
        return true;
    }
    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) ++at_;
    }
    void SkipMisc() {
        for (;;) {
            SkipBlanks();
            if (Starts("<?")) {
                if (!SkipPast("?>")) at_ = text_.size();
            } else if (Starts("<!--")) {
                if (!SkipPast("-->")) at_ = text_.size();
            } else if (Starts("<!DOCTYPE")) {
                if (!SkipPast(">")) at_ = text_.size();
            } else {
                return;
            }
        }
    }
    bool Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        return false;
    }
    std::string Name() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '>' && text_[at_] != '/' && text_[at_] != ' ' && text_[at_] != '\t' &&
               text_[at_] != '\r' && text_[at_] != '\n')
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }
    bool Entity(std::string& out) {
        const std::size_t end = text_.find(';', at_);
        if (end == std::string_view::npos || end - at_ > 10) return Fail("a broken entity");
        const std::string_view name = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.starts_with("#")) {
            const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
            uint32_t code = 0;
            for (char c : name.substr(hex ? 2 : 1)) {
                const int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
                if (digit < 0 || code > 0x10FFFF) return Fail("a broken character reference");
                code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            if (code == 0 || code > 0x10FFFF) return Fail("a broken character reference");
            // UTF-8
            if (code < 0x80) out += static_cast<char>(code);
            else if (code < 0x800) { out += static_cast<char>(0xC0 | (code >> 6)); out += static_cast<char>(0x80 | (code & 0x3F)); }
            else if (code < 0x10000) { out += static_cast<char>(0xE0 | (code >> 12)); out += static_cast<char>(0x80 | ((code >> 6) & 0x3F)); out += static_cast<char>(0x80 | (code & 0x3F)); }
            else { out += static_cast<char>(0xF0 | (code >> 18)); out += static_cast<char>(0x80 | ((code >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((code >> 6) & 0x3F)); out += static_cast<char>(0x80 | (code & 0x3F)); }
        } else {
            return Fail("an unknown entity &" + std::string(name) + ";");
        }
        return true;
    }
    bool Element(TAdesElement& element, int depth) {
        if (depth > kMaxDepth) return Fail("elements nested too deeply");
        if (!Starts("<")) return Fail("no element where one was expected");
        ++at_;
        element.Name = Name();
        if (element.Name.empty()) return Fail("an element without a name");
        // Attributes, passed over (a quoted value may hold ">").
        while (at_ < text_.size() && text_[at_] != '>' && !Starts("/>")) {
            if (text_[at_] == '"' || text_[at_] == '\'') {
                const std::size_t end = text_.find(text_[at_], at_ + 1);
                if (end == std::string_view::npos) return Fail("an attribute without its closing quote");
                at_ = end + 1;
            } else {
                ++at_;
            }
        }
        if (at_ >= text_.size()) return Fail("the element <" + element.Name + "> is cut off");
        if (Starts("/>")) {
            at_ += 2;
            return true;
        }
        ++at_;
        for (;;) {
            if (at_ >= text_.size()) return Fail("the element <" + element.Name + "> is not closed");
            if (Starts("</")) {
                at_ += 2;
                const std::string name = Name();
                SkipBlanks();
                if (name != element.Name || !Starts(">")) return Fail("</" + name + "> closes <" + element.Name + ">");
                ++at_;
                return true;
            }
            if (Starts("<!--")) {
                if (!SkipPast("-->")) return Fail("a comment that is not closed");
            } else if (Starts("<![CDATA[")) {
                const std::size_t start = at_ + 9;
                if (!SkipPast("]]>")) return Fail("a CDATA section that is not closed");
                element.Text += text_.substr(start, at_ - 3 - start);
            } else if (Starts("<?")) {
                if (!SkipPast("?>")) return Fail("a processing instruction that is not closed");
            } else if (Starts("<")) {
                auto child = std::make_unique<TAdesElement>();
                if (!Element(*child, depth + 1)) return false;
                element.Children.push_back(std::move(child));
            } else if (text_[at_] == '&') {
                if (!Entity(element.Text)) return false;
            } else {
                element.Text += text_[at_++];
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

bool ReadAdesTime(const std::string& text, TAdesObservation& o) {
    static const std::regex time(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(\.\d{1,6})?Z)");
    std::smatch m;
    if (!std::regex_match(text, m, time)) return false;
    o.Year = std::stoi(m[1].str());
    o.Month = std::stoi(m[2].str());
    o.Day = std::stoi(m[3].str());
    double fraction = 0;
    if (m[7].matched) fraction = ParseDoubleOr("0" + m[7].str(), 0);
    o.MillisecondOfDay = (std::stoll(m[4].str()) * 3600 + std::stoll(m[5].str()) * 60 + std::stoll(m[6].str())) * 1000 +
                         static_cast<int64_t>(fraction * 1000 + 0.5);
    return true;
}

// One field of an optical observation by its ADES name; false when its value is not readable.
bool SetObservationField(TAdesObservation& o, const std::string& name, const std::string& value, std::string& error) {
    auto number = [&](double& target) {
        if (TryParseDouble(value, target)) return true;
        error = "the " + name + " \"" + value + "\" is not a number";
        return false;
    };
    if (value.empty()) return true;
    if (name == "permID") o.PermId = value;
    else if (name == "provID") o.ProvId = value;
    else if (name == "trkSub") o.TrkSub = value;
    else if (name == "mode") o.Mode = value;
    else if (name == "stn") o.Station = value;
    else if (name == "astCat") o.AstCat = value;
    else if (name == "band") o.Band = value;
    else if (name == "photCat") o.PhotCat = value;
    else if (name == "notes") o.Notes = value;
    else if (name == "disc") o.Discovery = value;
    else if (name == "obsTime") {
        if (!ReadAdesTime(value, o)) {
            error = "the time \"" + value + "\" is not an ADES time";
            return false;
        }
    } else if (name == "ra") return number(o.Ra);
    else if (name == "dec") return number(o.Dec);
    else if (name == "rmsRA") return number(o.RmsRa);
    else if (name == "rmsDec") return number(o.RmsDec);
    else if (name == "rmsMag") return number(o.RmsMag);
    else if (name == "exp") return number(o.Exposure);
    else if (name == "mag") {
        o.HasMag = true;
        return number(o.Mag);
    }
    return true;
}

// A context field by its group and name.
void SetContextField(TAdesContext& c, const std::string& group, const std::string& name, const std::string& value) {
    if (group == "observatory" && name == "mpcCode") c.Station = value;
    if (group == "submitter" && name == "name") c.Submitter = value;
    if (group == "observers" && name == "name") c.Observers.push_back(value);
    if (group == "measurers" && name == "name") c.Measurers.push_back(value);
    if (group == "comment" && name == "line") c.Comments.push_back(value);
    if (group == "telescope") {
        if (name == "name") c.TelescopeName = value;
        if (name == "design") c.Design = value;
        if (name == "detector") c.Detector = value;
        if (name == "aperture") c.Aperture = ParseDoubleOr(value, 0);
        if (name == "fRatio") c.FRatio = ParseDoubleOr(value, 0);
    }
}

bool ReadAdesXml(std::string_view text, TAdesReport& report, std::string& error) {
    TAdesXmlReader reader(text);
    const std::unique_ptr<TAdesElement> root = reader.Document(error);
    if (root == nullptr) return false;
    if (root->Name != "ades") {
        error = "the file's element is <" + root->Name + ">, not <ades>";
        return false;
    }
    bool first = true;
    for (const auto& block : root->Children) {
        if (block->Name != "obsBlock") continue;
        TAdesContext context;
        if (const TAdesElement* c = block->Child("obsContext")) {
            for (const auto& group : c->Children)
                for (const auto& field : group->Children) SetContextField(context, group->Name, field->Name, AdesFileText(field->Text));
        }
        if (first) report.Context = context;
        first = false;
        const TAdesElement* data = block->Child("obsData");
        if (data == nullptr) continue;
        for (const auto& optical : data->Children) {
            if (optical->Name != "optical") continue;
            TAdesObservation o;
            o.Mode.clear();
            for (const auto& field : optical->Children)
                if (!SetObservationField(o, field->Name, AdesFileText(field->Text), error)) return false;
            if (o.Station.empty()) o.Station = context.Station;
            report.Observations.push_back(o);
        }
    }
    return true;
}

std::vector<std::string> PsvCells(const std::string& row) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = row.find('|', start);
        cells.push_back(AdesFileText(std::string_view(row).substr(start, bar == std::string::npos ? std::string::npos : bar - start)));
        if (bar == std::string::npos) return cells;
        start = bar + 1;
    }
}

bool ReadAdesPsv(std::string_view text, TAdesReport& report, std::string& error) {
    TAdesContext context;
    std::string group;
    std::vector<std::string> header;
    bool inRows = false, first = true;
    std::size_t start = 0, lineNumber = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = AdesFileText(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        if (line.empty()) continue;
        if (line[0] == '#') {
            if (inRows) {
                // The context of the next block.
                context = TAdesContext();
                header.clear();
                inRows = false;
            }
            group = AdesFileText(std::string_view(line).substr(1));
            continue;
        }
        if (line[0] == '!') {
            const std::string rest = AdesFileText(std::string_view(line).substr(1));
            const std::size_t blank = rest.find(' ');
            SetContextField(context, group, rest.substr(0, blank), blank == std::string::npos ? std::string() : AdesFileText(rest.substr(blank)));
            continue;
        }
        if (header.empty()) {
            header = PsvCells(line);
            inRows = true;
            if (first) report.Context = context;
            first = false;
            continue;
        }
        const std::vector<std::string> cells = PsvCells(line);
        if (cells.size() != header.size()) {
            error = "row " + std::to_string(lineNumber) + " has " + std::to_string(cells.size()) + " fields, its header " +
                    std::to_string(header.size());
            return false;
        }
        TAdesObservation o;
        o.Mode.clear();
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (!SetObservationField(o, header[i], cells[i], error)) return false;
        if (o.Station.empty()) o.Station = context.Station;
        report.Observations.push_back(o);
    }
    if (header.empty()) {
        error = "no header row of fields";
        return false;
    }
    return true;
}

} // namespace

bool ReadAdesText(std::string_view text, TAdesReport& report, std::string& error) {
    report = TAdesReport();
    error.clear();
    std::size_t first = text.find_first_not_of(" \t\r\n");
    if (text.substr(0, 3) == "\xEF\xBB\xBF") first = text.find_first_not_of(" \t\r\n", 3);
    if (first == std::string_view::npos) {
        error = "the file is empty";
        return false;
    }
    const bool ok = text[first] == '<' ? ReadAdesXml(text.substr(first), report, error)
                    : text[first] == '#' ? ReadAdesPsv(text.substr(first), report, error)
                                         : (error = "the file is neither ADES XML nor ADES PSV", false);
    if (ok && report.Observations.empty()) {
        error = "the file holds no optical observation";
        return false;
    }
    return ok;
}
