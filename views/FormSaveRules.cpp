/*
 * Maps a typed character to a button of the save prompt, giving None for characters without one.
 */
#include "views/FormSaveRules.h"

TSaveButton SaveButtonForKey(char32_t typed, bool saveEnabled) {
    switch (typed) {
    case EscapeKey: return TSaveButton::Cancel;
    case U'N':
    case U'n': return TSaveButton::DontSave;
    case U'S':
    case U's': return saveEnabled ? TSaveButton::Save : TSaveButton::SaveAs;
    default: return TSaveButton::None;
    }
}
