/*
 * Takes each listed image in turn through opening, macro steps, renaming and saving or keeping.
 * RunMacroBatch first asks about sources that would be overwritten, then installs the progress
 * window as progress handler and works through the list. TakeImage notes whether the batch made a
 * document itself, which decides how a cancel is undone: such a document is closed, a window of
 * the user gets its image back. Progress and the outcome are kept in the run state.
 */
#include "dialogs/macros/uMacroBatch.h"

#include "core/ImaColor.h"
#include "core/LibLang.h"
#include "core/LibUiHooks.h"
#include "dialogs/macros/fProgMacro.h"
#include "dialogs/macros/uMacroProcessor.h"
#include "engine/uMacros.h"
#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

#include <QCoreApplication>

#include <filesystem>
#include <memory>

namespace {

// The document of one entry and whether the batch made it (opened or duplicated).
struct TBatchImage {
    TVelmoDocument* Document = nullptr;
    bool Made = false;
};

TBatchImage TakeImage(const TMacroImageEntry& entry, bool rename) {
    TDocumentRegistry* registry = DocumentServices().Documents;
    if (registry == nullptr) return {};
    // Entries starting with "#" are titles of open windows; anything else is a file path to open.
    if (!entry.Path.starts_with("#")) return {registry->OpenImage(entry.Path, false), true};
    TVelmoDocument* open = registry->FindByTitle(entry.Path);
    // Without renaming, the open window itself is worked on. With renaming, a duplicate takes the
    // new name and the user's window keeps its own name and image. A null document in the result
    // makes the batch stop.
    if (open == nullptr || !rename) return {open, false};
    return {open->Duplicate(), true};
}

// The modified flag is cleared first, so the document counts as unmodified by the time its window
// closes. Callers do not touch the document after this.
void CloseUnmodified(TVelmoDocument& document) {
    document.SetModified(false);
    if (TImageView* view = document.ImageView()) view->CloseWindow();
}

// False when the result could not be written.
bool WriteResult(const TMacroProcessor& run, TVelmoDocument& document) {
    TSaveCommands* saving = DocumentServices().Saving;
    // The path is built from the document's current file name, so any renaming has to be done
    // before this.
    const std::string path = MacroOutputPath(document.FileName(), run.OutputFolder, run.Format);
    return saving != nullptr &&
           saving->SaveImageFile(path, MacroFormatIsData(run.Format), document, false, run.Format == mfPng16);
}

// The file on disk behind each entry: a listed file, or the file an open window came from.
std::vector<std::string> SourceFiles(const std::vector<TMacroImageEntry>& images) {
    TDocumentRegistry* registry = DocumentServices().Documents;
    std::vector<std::string> sources;
    for (const TMacroImageEntry& entry : images) {
        std::string path = entry.Path;
        if (path.starts_with("#")) {
            const TVelmoDocument* open = registry != nullptr ? registry->FindByTitle(path) : nullptr;
            path = open != nullptr ? open->FileName() : std::string();
        }
        std::error_code error;
        // An entry without a file still adds an empty string, so each source keeps the position of
        // its image. The error_code overload reports a failed lookup as false instead of throwing.
        sources.push_back(!path.empty() && std::filesystem::is_regular_file(path, error) ? path : std::string());
    }
    return sources;
}

// Results written over the batch's own sources lose them for good: the user is asked once.
bool MayReplaceSources(const TMacroProcessor& run, const std::vector<TMacroImageEntry>& images) {
    if (!run.WriteToDisk) return true;
    const TMacroOutputNaming naming{run.Rename,      run.Prefix,       run.NumberWidth,
                                    run.FirstNumber, run.OutputFolder, run.Format};
    // Uses the same naming values as the run itself, so the count is about the files the batch is
    // going to write.
    const int replaced = CountReplacedSources(SourceFiles(images), naming);
    if (replaced == 0) return true;
    const std::string text = TranslateString("Input files of the list that their results would replace") + ": " +
                             std::to_string(replaced) + "\r" + TranslateString("Overwrite ?");
    return AskOkCancel(TranslateString("Apply") + " " + TranslateString("macro"), text) == IDOK;
}

} // namespace

void RunMacroBatch(TMacroProcessor& run, const std::vector<TMacroImageEntry>& images, TFormProgMacro& progress) {
    const TStringObjList* slot = Macros().Slot(run.Slot);
    // A missing or empty slot gives zero steps; the images are then still renamed and saved as the
    // run state asks.
    const int steps = slot != nullptr ? slot->Count() : 0;
    run.StepCount = steps;
    run.ImageCount = static_cast<int>(images.size());
    run.Cancelled = false;
    // Asked before anything is opened or shown, so a refusal leaves all documents as they were.
    if (!MayReplaceSources(run, images)) {
        run.Cancelled = true;
        return;
    }
    // Each image counts its steps plus one unit for finishing it: three images with four steps
    // make 3 * 5 = 15 units.
    progress.Start(run.ImageCount, steps + 1);
    progress.show();
    TVelmoDocument* keptInMemory = nullptr;
    {
        // The handler refers to the progress window, and the braces end its life before that
        // window is hidden.
        TScopedProgressHandler handler([&progress](int total, int position, int part, int partCount) {
            return progress.UpdateProgress(total, position, part, partCount);
        });
        SetHourglassCursor();
        for (int k = 0; k < run.ImageCount; ++k) {
            const TBatchImage image = TakeImage(images[static_cast<size_t>(k)], run.Rename);
            // Ends the batch without marking it cancelled; images already finished stay as they
            // are.
            if (image.Document == nullptr) break;
            TVelmoDocument& document = *image.Document;
            run.DocumentName = document.FileName();
            const std::string oldName = document.ShortName();
            progress.SetFileText("File:  " + oldName);
            // The user's own window gets this back when the run is cancelled.
            std::unique_ptr<TQImage> before;
            const bool wasModified = document.IsModified();
            // The copy is needed only where a cancel has something to restore: a window the batch
            // did not make, with steps that change it. The modified flag is read above, before the
            // steps can alter it.
            if (!image.Made && steps > 0) {
                before = std::make_unique<TQImage>();
                document.Image().CopyTo(*before);
            }
            for (int i = 0; i < steps && !run.Cancelled; ++i) {
                run.Operation = slot->Objects(i);
                progress.StepDone();
                // Stops on either sign: the step reports itself cancelled, or Cancel was pressed
                // while it ran. The step stands first, so it is carried out in any case.
                run.Cancelled = !ApplyMacroStep(document, *slot->Objects(i), i, steps) || progress.Cancelled();
            }
            run.Operation = nullptr;
            // With zero steps the loop above never looks at the progress window, so a cancel is
            // picked up here.
            run.Cancelled = run.Cancelled || progress.Cancelled();
            if (run.Cancelled) {
                if (image.Made) {
                    CloseUnmodified(document);
                } else if (before != nullptr) {
                    PutBackImage(document, *before);
                    document.SetModified(wasModified);
                }
                break;
            }
            if (run.Rename) {
                // Numbers follow the place in the list: with a first number of 10, the third image
                // (k = 2) gets 12. This comes before WriteResult, which derives the path from the
                // name.
                document.Rename(MacroOutputName(run.Prefix, run.NumberWidth, run.FirstNumber + k));
                progress.SetFileText("File:  " + oldName + " -> " + document.ShortName());
            }
            QCoreApplication::processEvents();
            if (steps > 0) document.CommitChange();
            progress.StepDone();
            if (run.WriteToDisk) {
                // Leaving before CloseUnmodified keeps the unsaved result open.
                if (!WriteResult(run, document)) break;
                CloseUnmodified(document);
                keptInMemory = nullptr;
            } else {
                document.SetWindowState(wsNormal);
                // Each image overwrites this pointer, so after the loop it names only the last one
                // kept in memory.
                keptInMemory = &document;
            }
        }
        SetDefaultCursor();
    }
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(ActiveDocument());
    // Undo does not reach back into a batch.
    UndoImage().SetId(0);
    progress.hide();
    if (keptInMemory != nullptr && !run.Cancelled) keptInMemory->Image().GetMask().SetModified();
}
