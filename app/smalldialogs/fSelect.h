#pragma once
// "Select an image": picks one of the open images, usually the second operand of a two-image
// command. The image under the pointer is marked in its window title and brought to the front.
#include "app/smalldialogs/uSelectRules.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

class TFormSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelect(QWidget* parent = nullptr);

    // A caption replaces the default one for this showing; document is the reference (or none).
    int SelectImage(TVelmoDocument* document, const std::string& caption);
    TVelmoDocument* SelectedDocument() const { return selected_; }

    QTableWidget* Grid() const { return grid_; }
    QPushButton* ButOk() const { return ok_; }
    const std::vector<TSelectRow>& Rows() const { return rows_; }

    // The rows of a showing: the other images (front first), then the reference.
    void FillRows(TVelmoDocument* reference);
    void SortByColumn(int column);
    // A press on a data row (1-based as the grid counts them below its header).
    void PressRow(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ShowRows();
    void WidenNameColumn();
    void SelectRow(int row);
    void Confirm();

    QTableWidget* grid_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::vector<TSelectRow> rows_;
    TVelmoDocument* reference_ = nullptr;
    TVelmoDocument* selected_ = nullptr;
    int referenceWidth_ = 0;
    int referenceHeight_ = 0;
    bool defaultCaption_ = true;
    int nameColumnWidth_ = 0; // the column's own width, never narrower
    TSelectSortState sort_;
    int lastRow_ = -1;
    double lastTime_ = 0;
};
