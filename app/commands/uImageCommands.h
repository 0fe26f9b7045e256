#pragma once
// The image commands the tool windows reach, served by the command layer's image commands.
#include "views/DocumentServices.h"

// The main window's menus set for the document.
void RefreshDocumentMenus(TVelmoDocument& document);

class TQZImageCommands : public TImageCommands {
public:
    void CropToRectangle(TVelmoDocument& document, int x1, int y1, int x2, int y2) override;
    void ScaleTransferFunction(TVelmoDocument& document, double range) override;
    void EditPixels(TVelmoDocument& document, int x, int y) override;
};

