/*
 * An inclusive rectangle: equal edges still hold one row or column.
 */
#pragma once

struct TMaskBounds { int Left, Bottom, Right, Top; bool Empty() const { return Top < Bottom || Right < Left; } };
