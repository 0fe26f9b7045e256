#pragma once
// "Fill inside" / "Fill outside": the rectangle, the value and noise and the mode of a fill. Made
// and released by its caller for each use; the value, noise and mode are remembered for the run.
#include <QDialog>

class QComboBox;
class TNumEdit;
class TVelmoDocument;

class TFormFill : public QDialog {
    Q_OBJECT
public:
    explicit TFormFill(QWidget* parent = nullptr);

    // Prepare, then shown modally; the modal result.
    int Execute(int maxX, int maxY, TVelmoDocument* document);
    // The rectangle: the document's selection or whole image (greyed when its mask decides the
    // region), or 0..maxX x 0..maxY without a document.
    void Prepare(int maxX, int maxY, TVelmoDocument* document);

    TNumEdit* EdX1() const { return edX1_; }
    TNumEdit* EdY1() const { return edY1_; }
    TNumEdit* EdX2() const { return edX2_; }
    TNumEdit* EdY2() const { return edY2_; }
    TNumEdit* EdV() const { return edV_; }
    TNumEdit* EdNoise() const { return edNoise_; }
    QComboBox* CBMode() const { return cbMode_; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TNumEdit* edX1_;
    TNumEdit* edY1_;
    TNumEdit* edX2_;
    TNumEdit* edY2_;
    TNumEdit* edV_;
    TNumEdit* edNoise_;
    QComboBox* cbMode_;
};

// "Rectangular to polar": origin, radius and pixels per degree, for the polar transform command.
class TFormRecPol : public QDialog {
    Q_OBJECT
public:
    explicit TFormRecPol(QWidget* parent = nullptr);

    // The origin at the first mark (else the centre) and the radius to the farthest edge.
    void SetDocument(TVelmoDocument& document);
    // Centre, radius and pixels per full turn.
    void GetParameters(int& x, int& y, int& radius, int& pixelsPerTurn);

    TNumEdit* EdX() const { return edX_; }
    TNumEdit* EdY() const { return edY_; }
    TNumEdit* EdRadius() const { return edRadius_; }
    TNumEdit* EdPixDeg() const { return edPixDeg_; }

private:
    TNumEdit* edX_;
    TNumEdit* edY_;
    TNumEdit* edRadius_;
    TNumEdit* edPixDeg_;
};

// The filter catalogue's fill question: a dialog made for each question, read whatever the result.
void InstallFillDialog();
