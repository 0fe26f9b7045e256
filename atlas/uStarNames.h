#pragma once
// The proper names of bright stars with their J2000 positions, in table order (three names appear
// twice; the first entry is the one looked up). Plain C++ with no other dependency: the plug-in
// compiles uStarNames.cpp as well.

struct TStarName {
    const char* Name; // lower case, at most 23 characters
    float RaHours;
    float Dec; // degrees
};

extern const TStarName StarNames[];
extern const int StarNameCount;
