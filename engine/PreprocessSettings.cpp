#include "engine/PreprocessSettings.h"

int ImageOccurrence(const TPreprocessSettings& settings, int index) {
    const auto& list = settings.ImageLv;
    if (index < 0 || index >= static_cast<int>(list.size())) return 0;
    int count = 0;
    for (int i = 0; i < index; ++i)
        if (list[i].Caption == list[index].Caption) ++count;
    return count;
}

bool GetCutBorders(const TPreprocessSettings& settings, int& up, int& down, int& right, int& left) {
    up = settings.EdBU;
    down = settings.EdBD;
    right = settings.EdBR;
    left = settings.EdBL;
    return settings.CBCutBorders && (up != 0 || down != 0 || right != 0 || left != 0);
}
