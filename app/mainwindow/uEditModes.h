#pragma once
// The palettes that follow the program's edit mode.

// Shows or closes the annotation and mask palettes when the mode moves from previous to mode.
void SwitchEditPalettes(int previous, int mode);
