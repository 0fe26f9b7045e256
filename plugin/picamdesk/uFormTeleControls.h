#pragma once
// The control makers of the telescope window's pages; a tag above 1000 puts the control's value
// into "telescop.ini".
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QWidget;
class TNumEdit;

QComboBox* TeleChoices(QWidget* parent, const std::vector<std::string>& items, int index, int tag);
QCheckBox* TeleCheck(QWidget* parent, const char* text, bool on, int tag);
// Reads back the default for a text out of range.
TNumEdit* TeleNumber(QWidget* parent, double value, double low, double high, int tag);
