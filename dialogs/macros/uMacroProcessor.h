#pragma once
// Replaying a macro slot on one document, and the run state of a batch.
#include <string>

class TFilterManager;
class TQImage;
class TVelmoDocument;

// One batch run of the apply-macro dialog, filled from the dialog.
struct TMacroProcessor {
    std::string Prefix;
    bool WriteToDisk = false;
    bool Rename = false;
    bool Cancelled = false;
    // 0 none, else 1..4.
    int Slot = 0;
    int StepCount = 0;
    int ImageCount = 0;
    int FirstNumber = 0;
    int NumberWidth = 1;
    // The output format index of the dialog's format box.
    int Format = 0;
    const TFilterManager* Operation = nullptr;
    std::string DocumentName;
    // Empty: each result beside its source.
    std::string OutputFolder;
};

// The status line of step index (0 the first) of count.
std::string MacroStepText(int index, int count, const TFilterManager& record);
// Applies the record to the document's image after its undo copy, refitting the window after
// "Resize" and "Binning 2x2"; false when the record was cancelled.
bool ApplyMacroStep(TVelmoDocument& document, TFilterManager& record, int index, int count);
// The kept image back into the document, the window refitted when the size differs (RestoreUndo
// refuses an undo image of another size).
void PutBackImage(TVelmoDocument& document, const TQImage& kept);
// Replays slot 1..4 on the document; one Undo then goes back to the image before the whole macro,
// and a cancel puts that image back, also after a step that changed the image's size.
void ApplyMacroToDocument(TVelmoDocument* document, int slot);
