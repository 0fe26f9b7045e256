#pragma once
// File names as the shell passes them are bytes, not always valid UTF-8. Inside the program they
// travel as text; a byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte,
// so that the exact bytes come back when the file is opened.
#include <QString>

#include <string>

QString FileNameText(const std::string& bytes);
std::string FileNameBytes(const QString& text);
