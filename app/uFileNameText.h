#pragma once
// File names as the shell passes them are bytes, not always valid UTF-8. Inside the program they
// travel as text; a byte that is not part of valid UTF-8 becomes the lone surrogate U+DC00 + byte,
// so that the exact bytes come back when the file is opened.
#include <QString>
#include <QUrl>

#include <string>

QString FileNameText(const std::string& bytes);
std::string FileNameBytes(const QString& text);
// A dropped file's name as text of its exact bytes (the URL carries them percent-encoded).
QString DroppedFileName(const QUrl& url);
// The bytes of the file a Qt dialog chose: Qt shows a byte that is not UTF-8 as U+FFFD, so each
// part of the path that does not exist as written is matched against its folder's entries as Qt
// shows them. The name's own bytes when nothing matches.
std::string ChosenFileBytes(const QString& name);
