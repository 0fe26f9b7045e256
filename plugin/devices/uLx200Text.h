#pragma once
// The coordinate texts of the LX200 command language: the target command of a goto or sync and
// the replies to the position queries. RA in hours, angles in degrees.
#include <string>

// ":Sr HH:MM.T#:Sd sDD*MM#", or with seconds in high precision; each value rounded by half its
// last unit, RA wrapped past 24 h and |Dec| capped at 90.
std::string LX200GotoText(double raHours, double dec, bool highPrecision);
// The reply to ":GR#:GD#" in the low (HH:MM.T#sDD*MM#) or high (HH:MM:SS#sDD*MM:SS#) form; false,
// with both values 0, when it is too short, a field is not a number, minutes or seconds reach 60,
// RA reaches 24 h or |Dec| passes 90.
bool ParseLX200RaDec(const std::string& reply, double& raHours, double& dec);
// The reply to ":GA#:GZ#" (sDD*MM#DDD*MM#, or with seconds); false, with both values 0, when it is
// too short, a field is not a number, minutes reach 60, |altitude| passes 90 or azimuth reaches 360.
bool ParseLX200AltAz(const std::string& reply, double& azimuth, double& altitude);
