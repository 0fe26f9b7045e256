#pragma once
// Sounds: the system's named sounds and wave files. Without an audio device nothing is played
// and nothing is told.
#include <QString>

#include <string>

// "SystemQuestion", "SystemAsterisk", ...: the desktop's alert sound for each.
void PlayNamedSystemSound(const std::string& name);
// Starts the wave file and returns at once, ending the one still playing; false when the file
// cannot be read or no audio device exists.
bool PlayWaveFile(const QString& fileName);
