#include "dialogs/measure/PlateCentreCommand.h"

#include "core/LibFolders.h"
#include "core/LibRegularFile.h"
#include "core/LibUiHooks.h"
#include "core/LibLang.h"
#include "core/LibNumText.h"
#include "dialogs/measure/fCPlate.h"
#include "engine/PlateMatch.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>

#include <cmath>

namespace {
// The search shows the catalogue stars of its candidates on the document's own list.
class TDocumentPlateMatch : public TPlateMatchDocument {
public:
    explicit TDocumentPlateMatch(TVelmoDocument& document) : document_(document) {}
    TStarList& Stars() override { return document_.Stars(); }
    void RedrawView() override { document_.RedrawView(); }

private:
    TVelmoDocument& document_;
};
} // namespace

void FindCenterPlate(TVelmoDocument& document) {
    if (RegularFileSize(DataFolder() + kPlateSolveDbName) < 0)
        ShowWarningMessage(TranslateString("Find coordinates"),
                           "The file \"PlateSolve.db\" is not installed.\rPlease download it from the Velmorix web site.");
    TFormFindCenter& form = FormFindCenter();
    if (form.exec() == QDialog::Accepted) SearchPlateCentre(document, form);
}

bool SearchPlateCentre(TVelmoDocument& document, TFormFindCenter& form) {
    TDocumentPlateMatch adapter(document);
    double score = 0;
    TPlateMatchReport report;
    const double fieldArcmin = form.EdFieldX()->GetValue();
    const int minStars = form.EdMinStars()->AsInteger();
    const bool solved = MatchPlateCenter(
        document.Image(), nullptr, &adapter, fieldArcmin / 60, form.EdErrorPerc()->GetValue() / 100,
        form.EdMaxRot()->GetValue(), form.EdPixelRatio()->GetValue(), form.CBFlipped()->isChecked(), form.SearchRA(),
        form.SearchDec(), form.EdSizeRA()->GetValue(), form.EdSizeDe()->GetValue(), minStars, true, score, &report);
    if (solved)
        document.RedrawView();
    else if (!report.Stopped)
        ShowWarningMessage(TranslateString("Find coordinates"), PlateFailureText(report, minStars, fieldArcmin));
    return solved;
}

std::string PlateFailureText(const TPlateMatchReport& report, int minStars, double fieldArcmin) {
    std::string text = TranslateString("Cannot find coordinates for this image.");
    if (!report.CatalogLoaded)
        return text + "\rThe plate-solving catalogue \"" + kPlateSolveDbName + "\" cannot be read.";
    if (report.ImageStars <= 3)
        return text + "\rThe image gave " + FormatInt(report.ImageStars) +
               " stars; a match needs at least 4.\rTry a longer exposure, better focus or a dark-subtracted frame.";
    text += "\rThe image gave " + FormatInt(report.ImageStars) + " stars. Around the " + FormatInt(report.Candidates) +
            " searched centres the catalogue held " + FormatInt(report.CatalogFewest) + " to " +
            FormatInt(report.CatalogMost) + " stars (to magnitude " + FormatFixed(report.MagLimit10 / 10.0, 1) +
            "); the best match took " + FormatFixed(std::floor(report.BestScore), 0) + " of the " +
            FormatInt(minStars) + " reference stars asked for.";
    if (report.CatalogMost < minStars)
        return text + "\rA field of " + FormatFixed(fieldArcmin, 1) +
               "' holds too few catalogue stars: check the horizontal field, or lower the minimum of reference stars.";
    return text + "\rCheck the horizontal field and its tolerance, the vertical flip and the centre, or search a "
                  "larger region.";
}
