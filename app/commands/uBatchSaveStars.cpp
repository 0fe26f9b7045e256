/*
 * Takes each image the open dialog delivers through star list, atlas match, astrometric reduction
 * and two saves, then closes it. The steps build on each other, and a failed match or save ends
 * the work on that image with its windows still open.
 */
#include "app/commands/uBatchSaveStars.h"

#include "app/commands/uFileCommands.h"
#include "app/commands/uOpenCommands.h"
#include "atlas/qt/fChart.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/measure/fAstrom.h"
#include "views/StarFile.h"
#include "views/VelmoDocument.h"
#include "views/fStars.h"

#include <QCoreApplication>

#include <filesystem>

void BatchSaveStars() {
    TFormChart* atlas = StarAtlasWindow();
    if (atlas == nullptr) {
        ShowWarningMessage(TranslateString("Star Atlas"),
                           TranslateString("Please setup the Star Atlas before using this command."));
        return;
    }
    atlas->show();
    atlas->raise();
    OpenWithDialog([atlas](TVelmoDocument& document) { SolveAndSaveStars(*atlas, document); });
}

bool SolveAndSaveStars(TFormChart& atlas, TVelmoDocument& document) {
    if (const auto& provide = DocumentServices().FindStarsDialog) {
        if (TFindStarsDialog* dialog = provide()) {
            TFindStarsSettings settings = dialog->Settings();
            // Raised before the star list is shown, so the list is made with the larger count; the
            // other settings stay as they were.
            settings.Count = 10000;
            dialog->SetSettings(settings);
        }
    }
    ShowStarListView(&document);
    atlas.ButAutoClick(false);
    // Lets pending events run before the match is tested.
    QCoreApplication::processEvents();
    if (atlas.MatchedDocument() != &document) return false;
    TFormAstrom& astrometry = FormAstrom();
    astrometry.LoadDocument(document);
    astrometry.Reduce();
    // Copied once, so both saves start from the same name: "m31.fit" puts its stars in "m31.sta"
    // and its data back in "m31.fit".
    const std::string path = document.FileName();
    // Both saves show their own error box; a document whose stars were not kept stays open.
    if (!SaveStarFile(document, std::filesystem::path(path).replace_extension(".sta").string())) return false;
    if (!SaveDataFile(path, document)) return false;
    document.NotifyClosing();
    return true;
}
