/*
 * Cuts a button's glyph strip into one image per state and keeps the results in lists shared by
 * all glyphs of the same size. StateImage prepares an image when it is first asked for and
 * remembers its index; changing the strip or its count, or destroying the glyph, gives the indexes
 * back. A list lives as long as it holds an image, so a list pointer must not be kept without one.
 */
#include "views/controls/ButtonGlyphCache.h"

#include "core/LibUiHooks.h"
#include "views/controls/ControlPaint.h"

#include <algorithm>
#include <memory>

namespace {

// The lists are held through unique_ptr so that the raw pointers kept by glyphs stay valid when
// the vector grows or shrinks.
std::vector<std::unique_ptr<TGlyphList>>& Lists() {
    static std::vector<std::unique_ptr<TGlyphList>> lists;
    return lists;
}

// The platform's disabled look: the dark parts of the image, embossed in highlight and shadow.
QImage Embossed(const QImage& opaque) {
    QImage out(opaque.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    const QRgb highlight = BgrToQColor(GetSystemColor(COLOR_BTNHIGHLIGHT)).rgb();
    const QRgb shadow = BgrToQColor(GetSystemColor(COLOR_BTNSHADOW)).rgb();
    auto dark = [&](int x, int y) {
        const QRgb p = opaque.pixel(x, y);
        return qAlpha(p) != 0 && qGray(p) < 192;
    };
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            if (dark(x, y) && x + 1 < out.width() && y + 1 < out.height()) out.setPixel(x + 1, y + 1, highlight);
    // Runs after the highlight pass so that shadow wins where they overlap: with (3, 3) and (4, 4)
    // both dark, the highlight put on (4, 4) is painted over.
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            if (dark(x, y)) out.setPixel(x, y, shadow);
    return out;
}

} // namespace

// Fills the first free slot before growing, so slots in use 0 and 2 yield index 1.
int TGlyphList::Add(const QImage& image) {
    auto it = std::find(used_.begin(), used_.end(), false);
    const int index = static_cast<int>(it - used_.begin());
    if (it == used_.end()) {
        used_.push_back(true);
        images_.push_back(image);
    } else {
        *it = true;
        images_[static_cast<size_t>(index)] = image;
    }
    ++count_;
    return index;
}

// The slot is emptied but not removed, since other glyphs hold indexes into the same list. An
// index of -1 or a free slot is ignored, which keeps count_ right.
void TGlyphList::Delete(int index) {
    if (index < 0 || index >= static_cast<int>(used_.size()) || !used_[static_cast<size_t>(index)]) return;
    used_[static_cast<size_t>(index)] = false;
    images_[static_cast<size_t>(index)] = QImage();
    --count_;
}

TGlyphList* TGlyphCache::GetList(int width, int height) {
    for (auto& list : Lists())
        if (list->Width() == width && list->Height() == height) return list.get();
    Lists().push_back(std::make_unique<TGlyphList>(width, height));
    return Lists().back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list) {
    if (!list || list->Count() != 0) return;
    auto& lists = Lists();
    lists.erase(std::remove_if(lists.begin(), lists.end(), [list](const auto& l) { return l.get() == list; }),
                lists.end());
}

int TGlyphCache::ListCount() { return static_cast<int>(Lists().size()); }

// A null glyph keeps the previous count and transparent colour.
void TButtonGlyph::SetGlyph(const QImage& glyph) {
    Invalidate();
    glyph_ = glyph;
    if (!glyph_.isNull()) {
        numGlyphs_ = GlyphCountForSize(glyph_.width(), glyph_.height(), numGlyphs_);
        transparent_ = QColorToBgr(glyph_.pixelColor(0, glyph_.height() - 1));
    }
}

void TButtonGlyph::SetNumGlyphs(int n) {
    Invalidate();
    numGlyphs_ = std::clamp(n, 1, 4);
}

void TButtonGlyph::Invalidate() {
    if (!list_) return;
    for (int& index : indexes_) {
        list_->Delete(index);
        index = -1;
    }
    TGlyphCache::ReturnList(list_);
    list_ = nullptr;
}

QImage TButtonGlyph::StateImage(TButtonState state) {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0) return {};
    int slot = static_cast<int>(state);
    // The slot picks the image in the strip, the key below the cache entry. With three images
    // Exclusive borrows image 2, with fewer image 0; Disabled keeps slot 1, so a single-image
    // strip falls through to the embossed look.
    if (slot >= numGlyphs_ && state != TButtonState::Disabled) slot = state == TButtonState::Exclusive && numGlyphs_ > 2 ? 2 : 0;
    const size_t key = static_cast<size_t>(state);
    if (!list_) list_ = TGlyphCache::GetList(w, h);
    if (indexes_[key] < 0) {
        QImage image;
        if (slot < numGlyphs_)
            image = WithTransparentColour(glyph_.copy(slot * w, 0, w, h), transparent_);
        else
            image = Embossed(WithTransparentColour(glyph_.copy(0, 0, w, h), transparent_));
        indexes_[key] = list_->Add(image);
    }
    return list_->Image(indexes_[key]);
}
