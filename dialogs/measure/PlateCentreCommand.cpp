#include "dialogs/measure/PlateCentreCommand.h"

#include "core/LibFolders.h"
#include "core/LibRegularFile.h"
#include "core/LibUiHooks.h"
#include "core/LibLang.h"
#include "dialogs/measure/fCPlate.h"
#include "engine/PlateMatch.h"
#include "views/VelmoDocument.h"
#include "views/controls/BiSpin.h"

#include <QCheckBox>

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
    const bool solved = MatchPlateCenter(
        document.Image(), nullptr, &adapter, form.EdFieldX()->GetValue() / 60, form.EdErrorPerc()->GetValue() / 100,
        form.EdMaxRot()->GetValue(), form.EdPixelRatio()->GetValue(), form.CBFlipped()->isChecked(), form.SearchRA(),
        form.SearchDec(), form.EdSizeRA()->GetValue(), form.EdSizeDe()->GetValue(), form.EdMinStars()->GetValue(),
        true, score);
    if (solved)
        document.RedrawView();
    else
        ShowWarningMessage(TranslateString("Find coordinates"), TranslateString("Cannot find coordinates for this image."));
    return solved;
}
