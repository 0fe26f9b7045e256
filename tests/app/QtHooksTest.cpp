#include "app/uQtHooks.h"

#include "core/uPictureDecoder.h"
#include "tests/core/TempHome.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

std::vector<QString>& Logged() {
    static std::vector<QString> lines;
    return lines;
}

void Record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg) Logged().push_back(text);
}

} // namespace

// A decoder's remark on a picture reaches the program's warning log once the hooks are in, and
// goes nowhere after they are removed.
TEST(QtHooks, PictureDecoderWarningsReachTheWarningLog) {
    TTempHome home;
    const std::string decoder = home.root + "fake-decoder", picture = home.root + "any.tif";
    TTempHome::WriteBytes(decoder, "#!/bin/sh\nprintf 'unknown field with tag 65000\\n' >&2\n");
    ::chmod(decoder.c_str(), 0700);
    TTempHome::WriteBytes(picture, "II*");
    SetPictureDecoderPath(decoder);
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    Logged().clear();
    InstallQtHooks();
    TDecodedPicture decoded;
    DecodePicture(picture, TPictureMode::Native, decoded);
    const std::vector<QString> logged = Logged();
    RemoveQtHooks();
    DecodePicture(picture, TPictureMode::Native, decoded);
    const size_t afterRemoval = Logged().size();
    qInstallMessageHandler(previous);
    SetPictureDecoderPath("");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "Picture decoder: unknown field with tag 65000");
    EXPECT_EQ(afterRemoval, 1u);
}
