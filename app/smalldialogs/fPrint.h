#pragma once
// Printing: the program's printer, a print job on it, the printer dialog ("Print" with OK, Setup
// and Cancel) and the print dialog with title, orientation and scale.
#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class TBitmap;
class TNumEdit;
class TVelmoDocument;

// The printer of the run, shared by the dialogs and the print commands.
QPrinter& ProgramPrinter();
// The system printer set-up on the program printer; true on OK.
bool RunPrinterSetup(QWidget* parent);

// One printed document on the program printer; its page is the canvas while the job lives.
class TPrintJob {
public:
    explicit TPrintJob(const std::string& title);
    ~TPrintJob();
    TPrintJob(const TPrintJob&) = delete;
    TPrintJob& operator=(const TPrintJob&) = delete;
    // False when the printer could not start the document.
    bool Active() const;
    QPainter& Canvas() { return *painter_; }
    void NewPage();

private:
    std::unique_ptr<QPainter> painter_;
};

// A bottom-up bitmap as an image for the screen or the printer.
QImage BitmapToImage(const TBitmap& bitmap);

class TFormPrinter : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrinter(QWidget* parent = nullptr);
    QPushButton* ButOK() const { return ok_; }
    QPushButton* ButSetup() const { return setup_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* ok_;
    QPushButton* setup_;
};

class TFormPrint : public QDialog {
    Q_OBJECT
public:
    explicit TFormPrint(QWidget* parent = nullptr);

    // The bitmap fitted into the page (reduced below 100 %), centred, aspect kept.
    void PrintBitmap(TPrintJob& job, const TBitmap& bitmap, int scalePercent);
    // The title in 8 points, centred at the top of the page, when there is one.
    void PrintTitle(TPrintJob& job);
    // Shown modally; after OK one job prints the bitmap at the scale with the title. False when
    // cancelled or not printed.
    bool ExecuteAndPrint(const TBitmap& bitmap);

    QLineEdit* EdTit() const { return title_; }
    QComboBox* CbOri() const { return orientation_; }
    TNumEdit* EdSca() const { return scale_; }
    QPushButton* ButPrinter() const { return printer_; }
    // The document the dialog was last made for (none for a bitmap).
    TVelmoDocument* Document = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ReadOrientation();
    void Confirm();

    QLineEdit* title_;
    QComboBox* orientation_;
    TNumEdit* scale_;
    QPushButton* printer_;
};
