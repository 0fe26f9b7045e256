#pragma once
// The simulated star field in pixels of the full camera chip; the guider shows stars 2 to 6 with
// its own positions.
struct TSimulatedStar {
    double cameraX, cameraY, guiderX, guiderY, amplitude;
};

inline constexpr TSimulatedStar SimulatedStars[6] = {
    {50.4, 242.1, 0, 0, 15000},       {107.7, 150.2, 107.7, 150.2, 5000}, {160.1, 68.2, 160.1, 68.2, 9000},
    {226.5, 276.4, 226.5, 236.4, 3000}, {293.0, 43.5, 293.0, 43.5, 11000}, {415.3, 145.8, 345.3, 145.8, 8000},
};
