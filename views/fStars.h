#pragma once
// The star list window of a document: a grid of its stars, sortable by a column, with editing,
// deleting, reference flags, the separation of two stars and the star files. The rules are in
// StarsRules and StarFile; this class binds them to the widgets.
#include "views/DocumentViews.h"

#include <QDialog>
#include <QMdiSubWindow>

#include <string>

class QAction;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QTableView;
class TStarsModel;
struct TStarItem;

class TFormStars : public QMdiSubWindow, public TStarsView {
public:
    explicit TFormStars(TVelmoDocument& document);
    ~TFormStars() override;

    void SetupView(const std::string& name);
    void RefreshGridAndCaption(int row);
    int Count() const;
    int CurrentStar() const;

    // TStarsView
    TVelmoDocument* Document() const override { return document_; }
    bool IsActiveWindow() const override;
    void BringToFront() override;
    void CloseWindow() override { close(); }
    void RefreshGrid() override;
    void RefreshCaption() override;
    void SelectStarAt(int x, int y) override;
    bool MarkStars() const override;

    QMenu* PopupMenu() const { return popup_; }
    QTableView* Grid() const { return grid_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void PopupMenuPopup();
    void Edit1Click();
    void DeleteCurrent(bool toTheLast);
    void ResetData(bool all);
    void Separation1Click();
    void Copy1Click();
    void OpenClick();
    void SaveClick();
    void ToggleFlag(int column);
    void CellClicked(int row, int column);
    void HeaderClicked(int column);

    TVelmoDocument* document_;
    TStarsModel* model_;
    QTableView* grid_;
    QMenu* popup_ = nullptr;
    QAction* markStars_ = nullptr;
    int lastX_ = -100, lastY_ = -100;
    int sortedColumn_ = -1;
    std::string lastOpened_;
};

// The modal editor of one star.
class TFormEditStar : public QDialog {
public:
    explicit TFormEditStar(QWidget* parent);
    void Load(const TStarItem& star);
    // The dialog's values into the star: position and ADU always, sky position and magnitude when changed.
    void Store(TStarItem& star) const;

private:
    QDoubleSpinBox* edx_;
    QDoubleSpinBox* edy_;
    QDoubleSpinBox* edval_;
    QDoubleSpinBox* edmag_;
    QDoubleSpinBox* edra_;
    QDoubleSpinBox* eddec_;
    QLineEdit* edra2_;
    QLineEdit* eddec2_;
    bool raDecChanged_ = false;
    bool magChanged_ = false;
    double shownRa_ = 0, shownDec_ = 0, shownMag_ = 0;
};

// Brings the document's star window to front, or makes it.
void ShowStarListView(TVelmoDocument* document);
