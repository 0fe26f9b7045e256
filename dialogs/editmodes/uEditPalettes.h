#pragma once
// The palettes of the mask and annotation editing modes, made at start as tool windows of the
// main window and kept for the run; the mask formula dialog, made on first use.
class QWidget;
class TFormAnnotate;
class TFormMask;

// Makes both palettes, installs the annotation editor and the mask formula door.
void InstallEditPalettes(QWidget& mainWindow);
// None before InstallEditPalettes or after the main window went.
TFormMask* MaskPalette();
TFormAnnotate* AnnotationPalette();
