#pragma once
// The text editor window: the MPC report editor (one instance, its observation lines coloured)
// or a plain editor of lines a command handed over; open, save, print, clipboard, font size and
// the photometry plot. Also the line printer shared with the growth-curve window.
#include <QDialog>
#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPagedPaintDevice;
class QPaintDevice;
class QStatusBar;
class TNumEdit;

// The platform's text editor: no wrapping, tab stops at columns 3 and 5, a guide at column 80.
class TRAEditor : public QPlainTextEdit {
public:
    explicit TRAEditor(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Photometry plot": the magnitude offset, the date kind (0 MJD, 1 JD, 2 UT) and the UT format.
class TAskPhotGraph : public QDialog {
    Q_OBJECT
public:
    explicit TAskPhotGraph(QWidget* parent = nullptr);

    TNumEdit* EdMagOff() const { return magOff_; }
    QComboBox* CBDate() const { return date_; }
    QLineEdit* EdFormat() const { return format_; }

private:
    void CBDateChange();

    TNumEdit* magOff_;
    QComboBox* date_;
    QLineEdit* format_;
};

// Made on first use and kept.
TAskPhotGraph& AskPhotGraph();

class TFormText : public QWidget {
    Q_OBJECT
public:
    // With mpcReport the window is the MPC report editor (MPCReportEditor() until it closes).
    TFormText(QWidget* parent, bool mpcReport);
    ~TFormText() override;

    void LoadReportHeader();
    void SetLines(const std::vector<std::string>& lines);
    std::vector<std::string> Lines() const;
    void AppendLine(const std::string& line);

    // The open dialog, then the file; false when cancelled or unreadable.
    bool Open();
    // The save dialog (".txt" added to a name without extension), then the file; false when
    // cancelled or not written (after the write-error box, the editor still modified). An MPC
    // report that still carries the sample header is written only when the user says so.
    [[nodiscard]] bool Save();
    void Print();
    void Font();
    void PhotometryPlot();
    // The plot item and its separator follow the text.
    void PopupMenuPopup();
    // True when the window may close: asked through the save prompt when it holds changed lines.
    bool FormCloseQuery();

    bool IsMpcReport() const { return mpcReport_; }
    TRAEditor* REdit() const { return edit_; }
    QStatusBar* SBCoord() const { return status_; }
    QMenu* PopupMenu() const { return popup_; }
    QAction* PhotometryPlotItem() const { return plot_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddItem(const char* caption, const QKeySequence& keys, std::function<void()> run);
    QAction* ShortcutAction(const QKeyEvent& key) const;
    void ShowCaret();

    bool mpcReport_;
    TRAEditor* edit_;
    QStatusBar* status_;
    QMenu* popup_;
    QAction* plot_;
    QAction* plotSeparator_;
    std::string lineWord_;
    std::string columnWord_;
    bool shown_ = false;
};

// The MPC report editor while it is open, else none.
TFormText*& MPCReportEditor();
// A new plain editor holding the lines, placed a little off the owner; every call opens another.
TFormText* ShowTextEditor(QWidget& owner, const std::vector<std::string>& lines);
// The MPC report editor shown again, or made, filled with the report header and placed.
TFormText* ShowMPCReport(QWidget& owner);

// The printer font and spacing for 80 characters between the margins of the device.
struct TLinePrintLayout {
    double Left = 0;
    double Top = 0;
    double Spacing = 0;
    int PerPage = 1;
    int PixelSize = 1;
};
TLinePrintLayout LinePrintLayout(QPaintDevice& device);
// Prints the lines on the device as one job; false when the device could not start it.
bool PrintLines(const std::vector<std::string>& lines, QPagedPaintDevice& device);
// The printer dialog, then PrintLines on the program's printer; false when cancelled.
bool PrintLinesWithDialog(const std::string& title, const std::vector<std::string>& lines);
