#include "views/platform/IndiProperties.h"

#include "core/LibXmlText.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>

namespace {

struct TKindTag {
    TIndiKind Kind;
    const char* Tag;
};
constexpr TKindTag kKindTags[] = {{TIndiKind::Text, "Text"},     {TIndiKind::Number, "Number"},
                                  {TIndiKind::Switch, "Switch"}, {TIndiKind::Light, "Light"},
                                  {TIndiKind::Blob, "BLOB"}};

// "defNumberVector" with prefix "def" and suffix "Vector" → Number.
bool KindOfTag(std::string_view tag, std::string_view prefix, std::string_view suffix, TIndiKind& kind) {
    if (tag.size() <= prefix.size() + suffix.size() || tag.substr(0, prefix.size()) != prefix ||
        tag.substr(tag.size() - suffix.size()) != suffix)
        return false;
    const std::string_view middle = tag.substr(prefix.size(), tag.size() - prefix.size() - suffix.size());
    for (const TKindTag& k : kKindTags)
        if (middle == k.Tag) {
            kind = k.Kind;
            return true;
        }
    return false;
}

std::string Attribute(const QXmlStreamAttributes& attributes, const char* name) {
    return attributes.value(QLatin1String(name)).toString().toStdString();
}

double NumberAttribute(const QXmlStreamAttributes& attributes, const char* name) {
    double value = 0;
    ParseIndiNumber(Attribute(attributes, name), value);
    return value;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

const TIndiElement* TIndiProperty::Find(const std::string& element) const {
    for (const TIndiElement& e : Elements)
        if (e.Name == element) return &e;
    return nullptr;
}

TIndiElement* TIndiProperty::Find(const std::string& element) {
    for (TIndiElement& e : Elements)
        if (e.Name == element) return &e;
    return nullptr;
}

std::string TIndiProperty::OnSwitch() const {
    for (const TIndiElement& e : Elements)
        if (e.On) return e.Name;
    return {};
}

const char* IndiKindTag(TIndiKind kind) {
    for (const TKindTag& k : kKindTags)
        if (k.Kind == kind) return k.Tag;
    return "Text";
}

const char* IndiStateText(TIndiState state) {
    switch (state) {
    case TIndiState::Ok: return "Ok";
    case TIndiState::Busy: return "Busy";
    case TIndiState::Alert: return "Alert";
    default: return "Idle";
    }
}

bool ParseIndiState(const std::string& text, TIndiState& state) {
    for (TIndiState s : {TIndiState::Idle, TIndiState::Ok, TIndiState::Busy, TIndiState::Alert})
        if (text == IndiStateText(s)) {
            state = s;
            return true;
        }
    return false;
}

bool ParseIndiNumber(const std::string& text, double& value) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) return false;
    // Up to three fields, separated by ':' or blanks; the sign of the first counts for all.
    // from_chars, not strtod: the protocol's decimal point is '.' whatever the user's locale says.
    double fields[3] = {0, 0, 0};
    int count = 0;
    const char* at = trimmed.data();
    const char* const last = at + trimmed.size();
    const bool negative = *at == '-';
    if (*at == '+') ++at;
    while (at != last && count < 3) {
        double field = 0;
        const auto [end, error] = std::from_chars(at, last, field);
        if (error != std::errc() || end == at || !std::isfinite(field)) return false;
        fields[count++] = std::fabs(field);
        at = end;
        while (at != last && (*at == ':' || *at == ' ')) ++at;
    }
    if (at != last) return false;
    const double magnitude = fields[0] + fields[1] / 60 + fields[2] / 3600;
    value = negative ? -magnitude : magnitude;
    return true;
}

std::string IndiEscape(const std::string& text) { return XmlEscaped(text); }

struct TIndiStreamReader::TState {
    QXmlStreamReader xml;
    int depth = 0;
    // The vector being read (depth 2) and the member inside it (depth 3).
    enum class TVector { None, Define, Set, Other } vector = TVector::None;
    TIndiProperty property;
    bool hasState = false;
    TIndiElement element;
    std::string text;
    // The characters fed, and where the element being read began (or the last one ended): what
    // lies between may not pass the allowance, which each BLOB member raises by its size.
    int64_t fed = 0, mark = 0;
    int64_t allowance = static_cast<int64_t>(kIndiLongestText);
    int64_t base64Limit = 0; // of the BLOB member being read
};

namespace {

// The characters base64 takes for `bytes`, before any line breaks.
int64_t Base64Length(int64_t bytes) { return (bytes + 2) / 3 * 4; }

// A BLOB's size attribute: -1 when it does not read as a count of bytes; a count beyond any
// BLOB taken stays beyond it, whatever its size (a cast of 5.5e35 has no value).
int64_t BlobSizeOf(const QXmlStreamAttributes& attributes) {
    double size = -1;
    if (!ParseIndiNumber(Attribute(attributes, "size"), size) || !(size >= 0)) return -1;
    return size > static_cast<double>(kIndiLargestBlob) ? kIndiLargestBlob + 1 : static_cast<int64_t>(size);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

TIndiStreamReader::TIndiStreamReader(TIndiStreamSink& sink) : sink_(sink), state_(std::make_unique<TState>()) {
    // The stream has no root of its own.
    state_->xml.addData(QByteArray("<indi>"));
    state_->fed = state_->mark = 6;
}

TIndiStreamReader::~TIndiStreamReader() = default;

bool TIndiStreamReader::Feed(const char* bytes, size_t count) {
    if (!error_.empty()) return false;
    try {
        return Read(bytes, count);
    } catch (const std::bad_alloc&) {
        // A BLOB within the limits may still find no memory for itself.
        error_ = "there is no memory for what the server sent";
        return false;
    }
}

bool TIndiStreamReader::Read(const char* bytes, size_t count) {
    TState& s = *state_;
    s.xml.addData(QByteArray(bytes, static_cast<qsizetype>(count)));
    s.fed += static_cast<int64_t>(count);
    const auto fail = [&](std::string why) {
        error_ = std::move(why);
        return false;
    };
    // After a premature end (the bytes so far), reading goes on where it stopped.
    while (true) {
        const QXmlStreamReader::TokenType token = s.xml.readNext();
        if (token == QXmlStreamReader::Invalid) break;
        if (token == QXmlStreamReader::StartElement) {
            if (++s.depth > kIndiDeepestNesting + 1)
                return fail("the stream nests elements deeper than " + std::to_string(kIndiDeepestNesting));
            const std::string tag = s.xml.name().toString().toStdString();
            const QXmlStreamAttributes attributes = s.xml.attributes();
            if (s.depth == 2) {
                s.mark = s.xml.characterOffset();
                s.allowance = static_cast<int64_t>(kIndiLongestText);
                s.property = TIndiProperty{};
                s.property.Device = Attribute(attributes, "device");
                s.property.Name = Attribute(attributes, "name");
                s.property.Message = Attribute(attributes, "message");
                TIndiKind kind{};
                if (KindOfTag(tag, "def", "Vector", kind)) {
                    s.vector = TState::TVector::Define;
                    s.property.Kind = kind;
                    s.property.Label = Attribute(attributes, "label");
                    s.property.Group = Attribute(attributes, "group");
                    s.property.Perm = Attribute(attributes, "perm");
                    s.property.Rule = Attribute(attributes, "rule");
                    s.property.Timeout = NumberAttribute(attributes, "timeout");
                    // A light vector has no perm; its state is that of the lights.
                    ParseIndiState(Attribute(attributes, "state"), s.property.State);
                } else if (KindOfTag(tag, "set", "Vector", kind)) {
                    s.vector = TState::TVector::Set;
                    s.property.Kind = kind;
                    s.hasState = ParseIndiState(Attribute(attributes, "state"), s.property.State);
                } else {
                    s.vector = TState::TVector::Other;
                    if (tag == "delProperty") sink_.OnDelete(s.property.Device, s.property.Name, s.property.Message);
                    else if (tag == "message") sink_.OnMessage(s.property.Device, s.property.Message);
                }
            } else if (s.depth == 3 && (s.vector == TState::TVector::Define || s.vector == TState::TVector::Set)) {
                if (s.property.Elements.size() >= kIndiMostMembers)
                    return fail("the vector " + s.property.Name + " has more than " +
                                std::to_string(kIndiMostMembers) + " members");
                s.element = TIndiElement{};
                s.element.Name = Attribute(attributes, "name");
                s.element.Label = Attribute(attributes, "label");
                s.element.Format = Attribute(attributes, "format");
                s.element.Min = NumberAttribute(attributes, "min");
                s.element.Max = NumberAttribute(attributes, "max");
                s.element.Step = NumberAttribute(attributes, "step");
                s.text.clear();
                if (s.property.Kind == TIndiKind::Blob) {
                    const int64_t size = BlobSizeOf(attributes);
                    if (size > kIndiLargestBlob)
                        return fail("the BLOB " + s.property.Name + " claims " + Attribute(attributes, "size") +
                                    " bytes, more than the " + std::to_string(kIndiLargestBlob >> 20) + " MB taken");
                    s.element.BlobSize = std::max<int64_t>(size, 0);
                    s.base64Limit = Base64Length(s.element.BlobSize);
                    // Line breaks of at least 32 characters each, and blanks around.
                    s.allowance += s.base64Limit + s.base64Limit / 32 + 4096;
                }
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (s.depth != 3) continue;
            if (s.property.Kind == TIndiKind::Blob && s.vector != TState::TVector::Other) {
                // Base64 without its line breaks; a character more than the size takes is refused.
                // What is no ASCII stays a byte that is no base64.
                const QByteArray chunk = s.xml.text().toLatin1();
                std::remove_copy_if(chunk.begin(), chunk.end(), std::back_inserter(s.text), IsBlank);
                if (static_cast<int64_t>(s.text.size()) > s.base64Limit)
                    return fail("the BLOB " + s.property.Name + " is longer than the " +
                                std::to_string(s.element.BlobSize) + " bytes it claims");
            } else {
                s.text += s.xml.text().toString().toStdString();
                if (s.text.size() > kIndiLongestText)
                    return fail("a text of " + s.property.Name + " of more than " +
                                std::to_string(kIndiLongestText >> 20) + " MB");
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (s.depth == 3 && (s.vector == TState::TVector::Define || s.vector == TState::TVector::Set)) {
                TIndiElement& e = s.element;
                switch (s.property.Kind) {
                case TIndiKind::Text: e.Text = Trimmed(s.text); break;
                case TIndiKind::Number: ParseIndiNumber(s.text, e.Number); break;
                case TIndiKind::Switch: e.On = Trimmed(s.text) == "On"; break;
                case TIndiKind::Light: ParseIndiState(Trimmed(s.text), e.Light); break;
                case TIndiKind::Blob: {
                    // A lost or foreign character would shift every later byte: such a BLOB is
                    // marked, never taken.
                    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(s.text),
                                                                  QByteArray::AbortOnBase64DecodingErrors);
                    if (decoded) e.Blob = std::move(*decoded);
                    else e.BlobDamaged = true;
                    break;
                }
                }
                s.text.clear();
                s.text.shrink_to_fit();
                s.property.Elements.push_back(std::move(e));
            } else if (s.depth == 2) {
                if (s.vector == TState::TVector::Define) sink_.OnDefine(std::move(s.property));
                else if (s.vector == TState::TVector::Set)
                    sink_.OnSet(s.property.Device, s.property.Name, s.property.Kind, s.hasState, s.property.State,
                                std::move(s.property.Elements), s.property.Message);
                s.vector = TState::TVector::None;
                s.mark = s.xml.characterOffset();
                s.allowance = static_cast<int64_t>(kIndiLongestText);
            }
            --s.depth;
        }
    }
    if (s.xml.hasError() && s.xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        return fail("the stream is no XML: " + s.xml.errorString().toStdString());
    // What waits unread inside one element (or between two) is bounded as well.
    if (s.fed - s.mark > s.allowance)
        return fail("an element of more than " + std::to_string(s.allowance >> 20) + " MB does not end");
    return true;
}
