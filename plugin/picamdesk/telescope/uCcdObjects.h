#pragma once
// Catalogue objects by kind and number for the panel scripts: UGC galaxies from the built-in
// table, Messier objects through their NGC or IC numbers, NGC ("N" and others) and IC ("I")
// objects from the deep-sky file "qzdemo2.dat" of the program folder (16-byte records).
#include <string>

// RA in hours, Dec in degrees, magnitude 99 when unknown; false when the object is not found or
// the file cannot be read. The file is read once.
bool ObjectCoordinates(const std::string& folder, char kind, int number, double& raHours, double& magnitude,
                       double& dec);
// Forgets the file read, for a new folder.
void ForgetObjectFile();
