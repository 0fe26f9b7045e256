// Sounds play without waiting and, without an audio device, quietly not at all.
#include "views/platform/Sounds.h"
#include "tests/views/controls/TestApplication.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>

#include <gtest/gtest.h>

namespace {

// A 10 ms mono 8-bit wave file.
QByteArray SmallWave() {
    const int samples = 80;
    QByteArray data;
    auto u32 = [&data](uint32_t v) { for (int i = 0; i < 4; ++i) data += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&data](uint16_t v) { for (int i = 0; i < 2; ++i) data += static_cast<char>(v >> (8 * i)); };
    data += "RIFF";
    u32(36 + samples);
    data += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    data += "data";
    u32(samples);
    data += QByteArray(samples, static_cast<char>(128));
    return data;
}

TEST(Sounds, AMissingFileIsNotPlayed) {
    EnsureTestApplication();
    EXPECT_FALSE(PlayWaveFile(QDir::tempPath() + "/no-such-sound.wav"));
    PlayNamedSystemSound("SystemAsterisk"); // the alert sound, or nothing: never a fault
}

TEST(Sounds, WithoutAnAudioDeviceNothingIsPlayedAndNothingIsTold) {
    EnsureTestApplication();
    if (!QMediaDevices::defaultAudioOutput().isNull()) GTEST_SKIP() << "this machine has an audio device";
    const QString name = QDir::tempPath() + "/click.wav";
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SmallWave());
    file.close();
    EXPECT_FALSE(PlayWaveFile(name));
}

} // namespace
