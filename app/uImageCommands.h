#pragma once
// The image commands the tool windows reach, served by the command layer's image commands, and
// the filter catalogue's questions.
#include "engine/uFilManHost.h"
#include "views/DocumentServices.h"

// The main window's menus set for the document.
void RefreshDocumentMenus(TVelmoDocument& document);

class TQZImageCommands : public TImageCommands {
public:
    void CropToRectangle(TVelmoDocument& document, int x1, int y1, int x2, int y2) override;
    void ScaleTransferFunction(TVelmoDocument& document, double range) override;
};

// The filter catalogue's questions asked by the program's small dialogs. The catalogue's own
// choice of a second image is not offered here: it is never confirmed.
class TQZFilterQuestions : public TFilterQuestions {
public:
    bool AskNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) override;
    bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool recall) override;
    bool AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& fields) override;
    bool AskText(const std::string& caption, std::string& text, bool recall) override;
    bool SelectImage(const std::string& caption, TFilterDocument*& chosen) override;
};
