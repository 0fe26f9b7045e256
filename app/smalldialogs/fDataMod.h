#pragma once
// The shared file dialogs lent to windows that read or write small files (each made the first time
// it is needed), and the size-grip picture of the status bar.
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

class QFileDialog;

// "Text|*.a;*.b|Other|*.*" as a Qt filter list.
QString QtDialogFilter(const QString& filter);

class TDMFile : public QObject {
    Q_OBJECT
public:
    explicit TDMFile(QObject* parent = nullptr);
    ~TDMFile() override;

    // The generic open dialog with that filter; an initial folder is used for this run only and
    // the current folder comes back afterwards. True when a file was chosen.
    bool ExecuteOpen(const QString& defaultExtension, const QString& filter, const QString& initialFolder);
    QString OpenFileName() const { return openFileName_; }
    bool ExecuteSave(const QString& fileName, const QString& defaultExtension, const QString& initialFolder,
                     const QString& filter);
    QString SaveFileName() const { return saveFileName_; }

    // The initial folder of the save dialog, set from the Preferences at start.
    QString SaveFolder;

    void DrawSizeGrip();
    const QImage& SizeGrip() const { return sizeGrip_; }

    QFileDialog* GenOpenDlg();
    QFileDialog* GenSaveDlg();

private:
    std::unique_ptr<QFileDialog> open_;
    std::unique_ptr<QFileDialog> save_;
    QString openFileName_;
    QString saveFileName_;
    QImage sizeGrip_;
};
