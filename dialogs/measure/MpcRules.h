#pragma once
// The rules of the MPC observation dialog: completion of a typed minor-planet number into its
// designation, its place in the observation line, and the sexagesimal fields read back as degrees.
#include <string>

// 100000..359999 become the packed form (100001 is "A0001"); 1..9999 typed in fewer than five
// characters are padded to five digits; anything else stays.
std::string CompleteDesignation(const std::string& text);
// Columns 1-14 of an observation line from the typed designation: completed as above, then packed
// and placed by the Minor Planet Center's rules (a number or a numbered comet in columns 1-5, a
// comet's orbit type in column 5, a provisional or temporary designation in columns 6-12). A text
// of no such form stands as typed.
std::string MpcDesignationColumns(const std::string& typed);
// "HH MM SS.sss": hours, minutes and seconds from columns 1, 4 and 7, as degrees to 1e-6.
double SexagesimalRaDegrees(const std::string& text);
// "+DD MM SS.ss": degrees, minutes and seconds from columns 2, 5 and 8, negative after "-".
double SexagesimalDecDegrees(const std::string& text);
