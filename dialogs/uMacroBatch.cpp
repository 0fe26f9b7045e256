#include "dialogs/uMacroBatch.h"

#include "core/ImaColor.h"
#include "core/LibUiHooks.h"
#include "dialogs/fProgMacro.h"
#include "dialogs/uMacroProcessor.h"
#include "engine/uMacros.h"
#include "views/DocumentServices.h"
#include "views/VelmoDocument.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

constexpr int kClosingPauseMs = 100;

// The document of one entry and whether the batch made it (opened or duplicated).
struct TBatchImage {
    TVelmoDocument* Document = nullptr;
    bool Made = false;
};

TBatchImage TakeImage(const TMacroImageEntry& entry, bool rename) {
    TDocumentRegistry* registry = DocumentServices().Documents;
    if (registry == nullptr) return {};
    if (!entry.Path.starts_with("#")) return {registry->OpenImage(entry.Path, false), true};
    TVelmoDocument* open = registry->FindByTitle(entry.Path);
    if (open == nullptr || !rename) return {open, false};
    return {open->Duplicate(), true};
}

void CloseUnmodified(TVelmoDocument& document) {
    document.SetModified(false);
    if (TImageView* view = document.ImageView()) view->CloseWindow();
}

// False when the result could not be written.
bool WriteResult(const TMacroProcessor& run, TVelmoDocument& document) {
    TSaveCommands* saving = DocumentServices().Saving;
    const std::string path = MacroOutputPath(document.FileName(), run.OutputFolder, run.Format);
    return saving != nullptr &&
           saving->SaveImageFile(path, MacroFormatIsData(run.Format), document, false, run.Format == mfPng16);
}

} // namespace

void RunMacroBatch(TMacroProcessor& run, const std::vector<TMacroImageEntry>& images, TFormProgMacro& progress) {
    const TStringObjList* slot = Macros().Slot(run.Slot);
    const int steps = slot != nullptr ? slot->Count() : 0;
    run.StepCount = steps;
    run.ImageCount = static_cast<int>(images.size());
    run.Cancelled = false;
    progress.Start(run.ImageCount, steps + 1);
    progress.show();
    TVelmoDocument* keptInMemory = nullptr;
    {
        TScopedProgressHandler handler([&progress](int total, int position, int part, int partCount) {
            return progress.UpdateProgress(total, position, part, partCount);
        });
        SetHourglassCursor();
        for (int k = 0; k < run.ImageCount; ++k) {
            const TBatchImage image = TakeImage(images[static_cast<size_t>(k)], run.Rename);
            if (image.Document == nullptr) break;
            TVelmoDocument& document = *image.Document;
            run.DocumentName = document.FileName();
            const std::string oldName = document.ShortName();
            progress.SetFileText("File:  " + oldName);
            // The user's own window gets this back when the run is cancelled.
            std::unique_ptr<TQImage> before;
            const bool wasModified = document.IsModified();
            if (!image.Made && steps > 0) {
                before = std::make_unique<TQImage>();
                document.Image().CopyTo(*before);
            }
            for (int i = 0; i < steps && !run.Cancelled; ++i) {
                run.Operation = slot->Objects(i);
                progress.StepDone();
                run.Cancelled = !ApplyMacroStep(document, *slot->Objects(i), i, steps) || progress.Cancelled();
            }
            run.Operation = nullptr;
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
                document.Rename(MacroOutputName(run.Prefix, run.NumberWidth, run.FirstNumber + k));
                progress.SetFileText("File:  " + oldName + " -> " + document.ShortName());
            }
            QCoreApplication::processEvents();
            if (steps > 0) document.CommitChange();
            progress.StepDone();
            if (run.WriteToDisk) {
                if (!WriteResult(run, document)) break;
                CloseUnmodified(document);
                keptInMemory = nullptr;
            } else {
                document.SetWindowState(wsNormal);
                keptInMemory = &document;
            }
        }
        SetDefaultCursor();
    }
    if (TMainWindowHooks* main = DocumentServices().MainWindow) main->UpdateDocumentMenus(ActiveDocument());
    // Undo does not reach back into a batch.
    UndoImage().SetId(0);
    QThread::msleep(kClosingPauseMs);
    progress.hide();
    if (keptInMemory != nullptr && !run.Cancelled) keptInMemory->Image().GetMask().SetModified();
}
