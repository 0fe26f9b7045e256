#pragma once
// The header window of a document: its FITS cards as editable text, one card a line, coloured by
// HeaderRules, with guides at columns 30 and 80 and the first five cards protected. Edits go back
// into the image header when the window closes or before the document is saved.
#include "views/DocumentViews.h"

#include <QMdiSubWindow>
#include <QPlainTextEdit>

#include <string>

class QAction;
class QMenu;

// The text editor of the header: a fixed font and the two guide lines.
class THeaderEditor : public QPlainTextEdit {
public:
    explicit THeaderEditor(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TFormHeader : public QMdiSubWindow, public THeaderView {
public:
    explicit TFormHeader(TVelmoDocument& document);
    ~TFormHeader() override;

    void LoadFromImage();
    bool IsModified() const;
    bool CanEdit() const;

    // THeaderView
    TVelmoDocument* Document() const override { return document_; }
    bool IsActiveWindow() const override;
    void BringToFront() override;
    void CloseWindow() override { close(); }
    bool TextEdited() const override { return IsModified(); }
    void StoreToImage() override;

    THeaderEditor* Editor() const { return memo_; }
    QMenu* PopupMenu() const { return popup_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void InsertFromFile();
    void ExportToFile();

    TVelmoDocument* document_;
    THeaderEditor* memo_;
    QMenu* popup_ = nullptr;
    QAction* undo_ = nullptr;
    QAction* protect_ = nullptr;
};

void ShowHeaderView(TVelmoDocument* document);
