// The document's side of saving and opening: its annotations travel in the image header.
#include "views/VelmoDocument.h"

#include "core/ImaFits.h"

#include <string>
#include <vector>

void AddSaveKeys(TVelmoDocument& document) {
    std::vector<std::string> lines;
    document.Annotations().SaveToStrings(lines);
    AddSaveKeys(document.Image(), lines);
}

void LoadAnnotationsFromHeader(TVelmoDocument& document) {
    std::vector<std::string> lines;
    LoadAnnotationsFromHeader(document.Image(), lines);
    document.Annotations().LoadFromStrings(lines);
}
