#pragma once
// The INDI protocol's devices and properties as a client keeps them, and the reader of the
// server's stream: top-level XML elements one after another without a document root, read as the
// bytes come, split anywhere. Element and property names are always those the definitions carry.
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TIndiKind { Text, Number, Switch, Light, Blob };
enum class TIndiState { Idle, Ok, Busy, Alert };

struct TIndiElement {
    std::string Name, Label;
    std::string Text;         // text elements
    double Number = 0;        // number elements
    double Min = 0, Max = 0, Step = 0;
    std::string Format;       // a number's printf form, or a BLOB's file kind (".fits", ".fits.fz")
    bool On = false;          // switch elements
    TIndiState Light = TIndiState::Idle;
    QByteArray Blob;          // decoded BLOB bytes
    int64_t BlobSize = 0;     // the size the server gives (of the uncompressed data)
    bool BlobDamaged = false; // its text was no base64: Blob is empty
};

struct TIndiProperty {
    std::string Device, Name, Label, Group;
    TIndiKind Kind = TIndiKind::Text;
    TIndiState State = TIndiState::Idle;
    std::string Perm, Rule; // "ro" / "wo" / "rw"; "OneOfMany" / "AtMostOne" / "AnyOfMany"
    double Timeout = 0;
    std::vector<TIndiElement> Elements;
    uint64_t Updates = 0;   // the store's count when it was last defined or set
    uint64_t Sets = 0;      // when it was last set: only a set answers a command
    std::string Message;    // the message of its last definition or update

    const TIndiElement* Find(const std::string& element) const;
    TIndiElement* Find(const std::string& element);
    // The first switch that is on; empty when none is.
    std::string OnSwitch() const;
};

struct TIndiMessage {
    std::string Device, Text;
    uint64_t Serial = 0;
};

const char* IndiKindTag(TIndiKind kind); // "Number" for the def/set/new element names
const char* IndiStateText(TIndiState state);
bool ParseIndiState(const std::string& text, TIndiState& state);
// A number as INDI writes it: decimal or sexagesimal ("4:30:00", "-5 30 0").
bool ParseIndiNumber(const std::string& text, double& value);
// Text escaped for an attribute or element text.
std::string IndiEscape(const std::string& text);

// What the stream reader found: one call per top-level element.
class TIndiStreamSink {
public:
    virtual ~TIndiStreamSink() = default;
    // A def*Vector: a whole property.
    virtual void OnDefine(TIndiProperty property) = 0;
    // A set*Vector: the state and the members that changed; state is untouched when absent.
    virtual void OnSet(const std::string& device, const std::string& name, TIndiKind kind, bool hasState,
                       TIndiState state, std::vector<TIndiElement> elements, const std::string& message) = 0;
    // delProperty: an empty name is the whole device.
    virtual void OnDelete(const std::string& device, const std::string& name, const std::string& message) = 0;
    virtual void OnMessage(const std::string& device, const std::string& text) = 0;
};

// The stream's limits: past them the stream is taken as broken.
inline constexpr int kIndiDeepestNesting = 8;
inline constexpr size_t kIndiLongestText = size_t{4} << 20;
inline constexpr int64_t kIndiLargestBlob = int64_t{400} << 20;
inline constexpr size_t kIndiMostMembers = 1024;

class TIndiStreamReader {
public:
    explicit TIndiStreamReader(TIndiStreamSink& sink);
    ~TIndiStreamReader();
    // False once the stream is no longer XML or passes a limit (nesting, a text's length, a BLOB
    // longer than its size or than kIndiLargestBlob, a vector's members); the reason in Error().
    bool Feed(const char* bytes, size_t count);
    const std::string& Error() const { return error_; }

private:
    bool Read(const char* bytes, size_t count);
    struct TState;
    TIndiStreamSink& sink_;
    std::unique_ptr<TState> state_;
    std::string error_;
};
