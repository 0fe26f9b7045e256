#pragma once
// A sky-survey viewer listening for "QZ_DSS": what the last request asked for.
#include "plugin/picamdesk/remote/uVelmorixLink.h"
#include "views/platform/RegisteredMessages.h"

#include <string>

struct TSurveyViewer {
    std::string file;
    float ra = 0, dec = 0;
    TMessageReceiver receiver{[this](uint32_t, intptr_t, intptr_t lParam) -> intptr_t {
        const auto* request = reinterpret_cast<const TSurveyRequest*>(lParam);
        file = request->fileName;
        ra = request->raHours;
        dec = request->decDegrees;
        return 0;
    }};
    bool Listen() { return receiver.Listen("QZ_DSS"); }
};
