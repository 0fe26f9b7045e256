#pragma once
// New documents made from colour data: the empty target of a demosaic, the three plane documents
// of a colour document, and one plane or the luminance as a document of its own. Plain C++; the
// pixels come from the engine's colour module.
#include <memory>

class TBWImage;
class TVelmoDocument;

// The document a demosaic of raw in that mode fills: raw's size for modes 1 to 3, half of it
// otherwise, monochrome for modes 4 to 7. None (after the out-of-memory box) without memory.
std::unique_ptr<TVelmoDocument> CreateDemosaicDocument(const TBWImage& raw, int mode);
// Red, green and blue of a colour document as "_R", "_G", "_B" documents; with cmy magenta,
// yellow and cyan as "_M", "_Y", "_C" (their pixels rounded). False, nothing kept, for a monochrome
// document or when an image cannot be allocated.
bool SplitColorPlanes(const TVelmoDocument& document, std::unique_ptr<TVelmoDocument>& docR,
                      std::unique_ptr<TVelmoDocument>& docG, std::unique_ptr<TVelmoDocument>& docB, bool cmy);
// Channel 1 red, 2 green, 3 blue, anything else the luminance, as a rounded monochrome document.
bool ExtractColorPlane(const TVelmoDocument& document, std::unique_ptr<TVelmoDocument>& newDocument, int channel);
