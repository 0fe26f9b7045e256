#pragma once
// The plug-in's remote-control window: other programs of the same user connect to its local
// socket "VelmorixLink" + user id in the runtime folder and send requests (a data code, a length
// and that many bytes of text), each answered with an int32 result, to run and query scripts and
// to read and write the active image, with bulky answers in the shared block (LinkBlockName). It also
// carries the registered messages to the sky-survey viewer and ends script pauses on request.
#include "plugin/picamdesk/remote/uLinkFrames.h"
#include "views/platform/RegisteredMessages.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;
class TFormQCCD;

// The data codes of the requests.
enum : uint32_t {
    RC_RUN_SCRIPT = 0xAA31,
    RC_STOP_SCRIPT = 0xAA32,
    RC_SCRIPT_STATUS = 0xAA33,
    RC_CLOSE_HOST = 0xAA34,
    RC_EVALUATE = 0xAA82,
    RC_IMAGE_SIZE = 0xAA90,
    RC_REFRESH_IMAGE = 0xAA92,
    RC_READ_ROW = 0xAA93,
    RC_WRITE_PIXELS = 0xAA95,
    RC_SAVE_UNDO = 0xAA96,
};

// A connection has kLinkIdleMs for each whole frame.
inline constexpr int32_t kLinkDone = 170;
inline constexpr int kMaxLinkConnections = 8, kLinkIdleMs = 5000;
// The most text RC_EVALUATE copies into the block.
inline constexpr size_t kMaxEvaluateText = 65535;

// The survey viewer's request; the viewer lives in the same program and reads it by address.
struct TSurveyRequest {
    float raHours = 0;
    float decDegrees = 0;
    const char* fileName = nullptr;
};

// The link's socket path; empty when the runtime folder cannot be trusted.
std::string LinkSocketPath();
// The user's own shared block, "QZ5LINK" + user id; the plain "QZ5LINK" is used as well while it is
// this user's, for clients that know only that name. When neither name is this user's (another user
// may take a known name first), the block the listening host made under an unguessable name serves:
// that name stands in the file LinkBlockNoticePath beside the link's socket.
std::string LinkBlockName();
std::string LinkBlockNoticePath();

class TVelmorixLink : public QWidget {
public:
    explicit TVelmorixLink(QWidget* owner);
    ~TVelmorixLink() override;

    bool IsListening() const;
    // One request as a client's frame carries it.
    int32_t HandleRequest(uint32_t code, const std::string& argument);
    intptr_t WndProc(uint32_t message, intptr_t wParam, intptr_t lParam);

    // Hands the survey viewer the name (".fit" added), RA in hours and Dec in degrees.
    bool RequestSurveyImage(const std::string& name, double raHours, double decDegrees);
    const TSurveyRequest& SurveyRequest() const { return survey_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Listen();
    void AcceptConnections();
    void ReadFrames(QLocalSocket& socket, QTimer& deadline);
    TFormQCCD* Panel();
    int32_t Evaluate(TFormQCCD& panel, const std::string& name);
    int32_t ImageSizeToBlock();
    int32_t ReadRow(const std::string& argument);
    int32_t WritePixels();

    void AnnounceOwnBlock();

    std::unique_ptr<QLocalServer> server_;
    std::string ownBlock_;
    int connections_ = 0;
    TMessageReceiver receiver_;
    uint32_t genericMessage_;
    TSurveyRequest survey_;
    std::string surveyFile_;
};
