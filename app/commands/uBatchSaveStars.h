#pragma once
// "Batch save stars": every image chosen in the open dialog is identified with the open star
// atlas automatically, reduced astrometrically without the dialog, its stars saved beside it
// (".sta"), its data saved under its own name, and its windows closed.
class TFormChart;
class TVelmoDocument;

// Needs an open star atlas window, else a warning.
void BatchSaveStars();
// One opened image; false (the image stays open) when the atlas matched nothing on it.
bool SolveAndSaveStars(TFormChart& atlas, TVelmoDocument& document);
