#pragma once
// Control makers of the plug-in's windows; a tag above 1000 puts the control's value into the
// window's settings file.
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QWidget;
class TNumEdit;

void SetTag(QWidget* control, int tag);
QComboBox* TaggedChoices(QWidget* parent, const std::vector<std::string>& items, int index, int tag);
QCheckBox* TaggedCheck(QWidget* parent, const char* text, bool on, int tag);
// Reads back the default for a text out of range.
TNumEdit* TaggedNumber(QWidget* parent, double value, double low, double high, int tag);
