#pragma once
// The small pictures of the annotation editor's figure and text-position lists.
#include <QIcon>

QIcon FigureIcon(int kind);
QIcon TextPositionIcon(int position);
