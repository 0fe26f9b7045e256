#pragma once
// A settings file written soon after its values change, not only at a clean exit: a crash or a
// power cut loses at most the last few seconds. The text is looked at once a second and written
// once it has stayed the same for a look (typing writes once, when it pauses), and only when it
// differs from what was written last.
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

inline constexpr int kSettingsLookMs = 1000;

class TSettingsWriter {
public:
    using TText = std::function<std::string()>;
    using TWrite = std::function<void(const std::string&)>;

    // The text as it stands now counts as written. The looks run from a timer of owner's.
    TSettingsWriter(QObject* owner, TText text, TWrite write);
    ~TSettingsWriter();
    TSettingsWriter(const TSettingsWriter&) = delete;
    TSettingsWriter& operator=(const TSettingsWriter&) = delete;

    // The text of a settings file kept as lines.
    static std::string Joined(const std::vector<std::string>& lines);

    // One look: true when it wrote.
    bool Look();

private:
    TText text_;
    TWrite write_;
    std::string written_;
    std::string seen_;
    QPointer<QTimer> timer_;
};
