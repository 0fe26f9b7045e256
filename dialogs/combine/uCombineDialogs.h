#pragma once
// Installs the doors of the mosaic, merge, weighted-average and remove-blooming dialogs in
// DialogServices(); the commands reach them only there.
void InstallCombineDialogs();

class TVelmoDocument;
// The modeless mosaic dialog on the two sources and the shown result, previewed once.
void OpenMosaicDialog(TVelmoDocument& a, TVelmoDocument& b, TVelmoDocument& mosaic);
