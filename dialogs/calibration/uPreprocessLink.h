#pragma once
// Connects the calibration set-up dialog, the alignment and demosaic dialogs and the text editor
// to the calibration run: the slots of the run's document host are filled from them, and the
// dialog's runner executes the run over that host.
#include <functional>

class QWidget;
class TFormPreproc;

// The review window and the text editors sit under the main window; the set-up dialog is the
// one the accessor gives (the program's kept dialog, made on first use).
void InstallPreprocessing(QWidget& mainWindow, std::function<TFormPreproc&()> dialog);
void RemovePreprocessing();
