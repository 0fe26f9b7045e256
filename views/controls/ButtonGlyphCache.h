#pragma once
// Speed-button glyphs prepared once per state and kept in shared image lists of one size.
#include "views/controls/ButtonRules.h"

#include <QImage>

#include <memory>
#include <vector>

// Images of one size with a record of the slots in use.
class TGlyphList {
public:
    TGlyphList(int width, int height) : width_(width), height_(height) {}
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Count() const { return count_; }
    int Add(const QImage& image);
    void Delete(int index);
    const QImage& Image(int index) const { return images_[static_cast<size_t>(index)]; }

private:
    int width_;
    int height_;
    int count_ = 0;
    std::vector<QImage> images_;
    std::vector<bool> used_;
};

// The program-wide lists, found by size; a list is freed when its last glyph goes.
class TGlyphCache {
public:
    static TGlyphList* GetList(int width, int height);
    static void ReturnList(TGlyphList* list);
    // Number of lists alive.
    static int ListCount();
};

// The glyph of one speed button: a strip of up to four images (up, disabled, down, exclusive).
class TButtonGlyph {
public:
    TButtonGlyph() = default;
    ~TButtonGlyph() { Invalidate(); }
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    const QImage& Glyph() const { return glyph_; }
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    uint32_t TransparentColor() const { return transparent_; } // 0x00BBGGRR
    int Width() const { return numGlyphs_ > 0 ? glyph_.width() / numGlyphs_ : 0; }
    int Height() const { return glyph_.height(); }
    // The state's image with its transparent colour cleared, prepared on first use.
    QImage StateImage(TButtonState state);

private:
    void Invalidate();

    QImage glyph_;
    int numGlyphs_ = 1;
    uint32_t transparent_ = 0x808080;
    TGlyphList* list_ = nullptr;
    int indexes_[4] = {-1, -1, -1, -1};
};
