#pragma once
// The 80-column observation line of the Minor Planet Center format:
//   1-14 designation, 15 note, 16-31 date "YYYY MM DD.ddddd" (day fraction truncated),
//   33-43 right ascension "HH MM SS.ss", 45-55 declination "+DD MM SS.s",
//   66-71 magnitude and band "%4.1f %1.1s" (blank from magnitude 50 on), 73-80 observatory code.
#include <string>
#include <string_view>

std::string FormatMpcLine(std::string_view designation, std::string_view note, std::string_view band, int year,
                          int month, double day, double raDegrees, double decDegrees, double magnitude,
                          std::string_view observatoryCode);

// The designation of the minor planet that the atlas' Find dialog found last; the MPC observation
// dialog proposes it and keeps what the user types there.
std::string& LastFoundDesignation();
