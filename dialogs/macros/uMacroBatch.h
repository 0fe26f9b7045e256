#pragma once
// The batch run of the apply-macro dialog: one macro slot over listed files and open windows,
// each result renamed, saved or kept in memory as the run state says.
#include "dialogs/macros/AppMacroRules.h"

#include <vector>

class TFormProgMacro;
struct TMacroProcessor;

// Runs the slot over the images in order (when results on disk would replace some of the batch's
// own files, only after the user agreed once; a refusal writes nothing and counts as a cancel), the progress window showing and answering the progress
// calls meanwhile. It stops at an image that cannot be had, at a cancel (a window the batch opened
// or duplicated is closed unmodified; a listed window of the user gets back its image from before
// the macro and keeps its modified flag) and at a failed save (that window stays open and modified).
void RunMacroBatch(TMacroProcessor& run, const std::vector<TMacroImageEntry>& images, TFormProgMacro& progress);
