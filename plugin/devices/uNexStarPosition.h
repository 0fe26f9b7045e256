#pragma once
// The coordinate texts of the NexStar hand controls: positions as 24-bit fractions of a turn,
// sent and read as hexadecimal texts (32-bit or 16-bit) or as raw bytes.
#include <string>

enum class TNexStarMode { Bits32, Bits16, Raw };

// The command letter ("r" goto, "s" sync) and the position, RA in hours and Dec in degrees.
std::string EncodeNexStarPosition(char letter, double raHours, double dec, TNexStarMode mode);
// False, with both values 0, when the reply has not the form of the mode or its declination
// passes the pole (|Dec| above 90).
bool DecodeNexStarPosition(const std::string& reply, TNexStarMode mode, double& raHours, double& dec);
