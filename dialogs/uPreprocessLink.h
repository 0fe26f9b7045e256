#pragma once
// Connects the calibration set-up dialog, the alignment and demosaic dialogs and the text editor
// to the calibration run: the slots of the run's document host are filled from them, and the
// dialog's runner executes the run over that host.
class QWidget;

// The review window and the text editors sit under the main window.
void InstallPreprocessing(QWidget& mainWindow);
void RemovePreprocessing();
