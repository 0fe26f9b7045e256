// The tool commands of the command layer: the text editor, MPC report and star atlas windows.
#include "app/mainwindow/fMain.h"
#include "app/commands/uQZMaster.h"
#include "atlas/qt/fChart.h"
#include "atlas/qt/uHTTPGetter.h"
#include "dialogs/measure/fTexEdit.h"

void TQZMasterTool::TextEditor(QWidget& owner, const std::vector<std::string>& lines) { ShowTextEditor(owner, lines); }

void TQZMasterTool::MPCReport(QWidget& owner) { ShowMPCReport(owner); }

void TQZMasterTool::StarAtlas(double ra, double dec) { ShowStarAtlas(ra, dec, &CatalogGetter(), MainForm()); }
