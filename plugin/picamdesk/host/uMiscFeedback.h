#pragma once
// The plug-in's message boxes, system sounds and speech, all through the service object.
#include <string>

// Task-modal, topmost boxes with the caption and icon of each kind.
void PluginWarningBox(const std::string& text);
void PluginErrorBox(const std::string& text);
void PluginInfoBox(const std::string& text);

// When enabled, the question or the asterisk sound, not waiting for it.
void PlaySystemSound(bool enabled, bool question);

// Says the text without waiting, quickly or at the normal rate; false when speech is off. The
// voice is made on first use; when it cannot be made, speech stays off.
bool Speak(const std::string& text, bool fast);
// Lets the voice go; the next start of the plug-in begins with speech on again.
void ReleaseSpeech();
