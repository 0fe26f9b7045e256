#pragma once
// The answers of the save-changes prompt and the keys that choose its buttons.

// The prompt's results.
enum TSaveAnswer : int { SaveAnswerSave = 1, SaveAnswerCancel = 2, SaveAnswerDontSave = 7 };

enum class TSaveButton { None, SaveAs, Save, Cancel, DontSave };

constexpr char32_t EscapeKey = 27;

// Escape cancels, N does not save, S saves to the same file when that is allowed, else as a new one.
TSaveButton SaveButtonForKey(char32_t typed, bool saveEnabled);
