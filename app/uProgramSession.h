#pragma once
// One run of the program between the instance check and the end of the message loop: the
// splash, the main window and the forms of the run, the document layer's services, the opening
// of the command line's files and of the files handed over by later starts.
#include "app/pluginhost/uPluginCallback.h"
#include "app/uSingleInstance.h"

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class TDocumentServicesInstall;
class TMainForm;

class TProgramSession {
public:
    // files: the command line's file names, absolute. The splash shows at once.
    TProgramSession(const std::vector<std::string>& parameters, const QStringList& files, TInstanceState state,
                    TInstanceLock& lock);
    ~TProgramSession();
    TProgramSession(const TProgramSession&) = delete;
    TProgramSession& operator=(const TProgramSession&) = delete;

    // Shows the main window; the splash lets it go a moment later and the files open.
    void Start();
    TMainForm& Main() { return *main_; }
    bool Listening() const { return server_.IsListening(); }

private:
    // The plug-in's request to replay a macro on an image window.
    class TMacroReplay : public TPluginMacroService {
    public:
        void ApplyMacroToDocument(int slot, TVelmoDocument& document) override;
    };

    // The plug-in's calibration runs go through the set-up dialog's parameter text.
    class TPreprocessReplay : public TPluginPreprocessService {
    public:
        int32_t RunPreprocessing(const std::string& parameters) override;
    };

    // The plug-in's blink runs the program's own, automatic, on the two images.
    class TBlinkReplay : public TPluginBlinkService {
    public:
        void Blink2(TVelmoDocument& active, TVelmoDocument& other) override;
    };

    // The plug-in's positions go to the star atlas window.
    class TAtlasDoor : public TPluginAtlasService {
    public:
        bool AtlasExists() const override;
        void SetPluginPosition(double ra, double dec) override;
        void StarAtlas(double ra, double dec) override;
    };

    TMacroReplay macroReplay_;
    TPreprocessReplay preprocessReplay_;
    TBlinkReplay blinkReplay_;
    TAtlasDoor atlasDoor_;
    std::unique_ptr<TMainForm> main_;
    std::unique_ptr<TDocumentServicesInstall> services_;
    TInstanceServer server_;
};
