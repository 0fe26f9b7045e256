#pragma once
// What the dialog tests share: documents of a given size, the message boxes and file dialogs
// answered and recorded, and the reference star fields made with astropy.
#include "core/LibUiHooks.h"
#include "tests/views/controls/TestApplication.h"
#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

inline std::unique_ptr<TVelmoDocument> MakeDocument(int width, int height) {
    EnsureTestApplication();
    return CreateEmptyDocument(width, height, false, true);
}

struct TRecordedMessage {
    std::string Caption;
    std::string Text;
};

class TMessageRecorder {
public:
    TMessageRecorder()
        : previous_(SetMessageBoxHandler([this](const std::string& caption, const std::string& text, int) {
              Messages.push_back({caption, text});
              return IDOK;
          })) {}
    ~TMessageRecorder() { SetMessageBoxHandler(previous_); }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<TRecordedMessage> Messages;

private:
    TMessageBoxHandler previous_;
};

// Answers every open and save dialog with FileName; installed while it lives.
class TFakeFileDialogs : public TFileDialogs {
public:
    TFakeFileDialogs() : previous_(DocumentServices().Files) { DocumentServices().Files = this; }
    ~TFakeFileDialogs() override { DocumentServices().Files = previous_; }
    TFakeFileDialogs(const TFakeFileDialogs&) = delete;
    TFakeFileDialogs& operator=(const TFakeFileDialogs&) = delete;

    bool ExecuteOpen(const std::string& extension, const std::string&, const std::string&, std::string& fileName) override {
        Extension = extension;
        fileName = FileName;
        return true;
    }
    bool ExecuteSave(const std::string&, const std::string& extension, const std::string&, const std::string&,
                     std::string& fileName) override {
        Extension = extension;
        fileName = FileName;
        return true;
    }

    std::string FileName;
    std::string Extension;

private:
    TFileDialogs* previous_;
};

inline std::string TestDataPath(const std::string& name) { return std::string(VELMORIX_TEST_DATA) + "/" + name; }

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A temporary file name in the run's private temporary folder.
inline std::string TemporaryPath(const std::string& name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder != nullptr ? folder : "/tmp") + "/" + name;
}

// One line of a field file: a star ("S") or a converter check ("C"), pixel and sky in degrees.
struct TFieldPoint {
    char Kind = 0;
    double X = 0, Y = 0, Ra = 0, Dec = 0;
};

inline std::vector<TFieldPoint> ReadField(const std::string& name) {
    std::ifstream in(TestDataPath("reduction/" + name));
    std::vector<TFieldPoint> points;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        TFieldPoint p;
        fields >> p.Kind >> p.X >> p.Y >> p.Ra >> p.Dec;
        points.push_back(p);
    }
    return points;
}

inline void AddReferenceStar(TStarList& stars, double x, double y, double ra, double dec) {
    TStarItem star;
    star.X = static_cast<int32_t>(x);
    star.Y = static_cast<int32_t>(y);
    star.Xc = static_cast<float>(x);
    star.Yc = static_cast<float>(y);
    star.Ra = ra;
    star.Dec = dec;
    star.FlagA = true;
    star.HasCoords = true;
    stars.Add(star);
}
