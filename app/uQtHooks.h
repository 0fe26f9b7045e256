#pragma once
// Installs the Qt handlers of core's user-interface hooks: message boxes (application-modal, on
// top), the busy cursor, the system colours and the clipboard. Needs the QApplication.
void InstallQtHooks();
// Back to the headless defaults (before the application object goes).
void RemoveQtHooks();
