#pragma once
// Installs the Qt handlers of core's user-interface hooks: message boxes (application-modal, on
// top), the busy cursor, the system colours, the clipboard, help, and the picture decoder's
// warnings (into the Qt warning log). Needs the QApplication.
void InstallQtHooks();
// Back to the headless defaults (before the application object goes).
void RemoveQtHooks();
