// The operations of the catalogue that work on the image alone, and the two-image arithmetic.
#include "engine/IPCosmetic.h"
#include "engine/IPRepair.h"
#include "engine/IPTransform.h"
#include "engine/uFilMan.h"

#include "core/ImaColor.h"
#include "core/LibNumeric.h"

#include <algorithm>
#include <iterator>

// Parameter a is the operation's main value; b is read by codes 49 and 50 alone. A code without a
// case, 14 among them, leaves the image as it is.
void DoOneImageOperation(int code, TQImage& image, double a, double b) {
    // Whole, non-negative form of a, used for the strength of code 7 and as the row or column
    // index of codes 8 and 9.
    const auto lo = static_cast<float>(RoundClamp(a, 0, 1000000));
    const auto fa = static_cast<float>(a);
    switch (code) {
        case 0: image.AddConstant(fa); break;
        case 1: image.AddConstantWrap(a); break;
        case 2: image.MultiplyConstant(fa); break;
        case 3:
            if (a != 0) image.MultiplyConstant(static_cast<float>(1 / a));
            break;
        case 4: {
            // The exact extremes are needed first, as the scale is built from them. The minimum
            // maps to 0 and the maximum to a: with 100, 1100 and a = 2000 the factor is 2 and the
            // offset -200. A flat image or an a of 0 or less changes nothing.
            image.CalcMinMaxExact();
            const double d = static_cast<double>(image.Maximum) - image.Minimum;
            if (d > 0 && a > 0) image.ScaleOffset(static_cast<float>(a / d), static_cast<float>(-image.Minimum * a / d));
            break;
        }
        case 5: image.LogValues(fa); break;
        case 6: image.ExpValues(fa); break;
        case 7: MedianAdaptiveFilter(image, image, lo); break;
        case 8: image.RepairRow(static_cast<int>(lo)); break;
        case 9: image.RepairColumn(static_cast<int>(lo)); break;
        case 10: HotPixelPlainFilter(image, image, fa); break;
        case 11: MedianAdaptiveFilter(image, image, fa); break;
        case 12: HotPixelBayerFilter(image, image, fa); break;
        case 13: Deinterlace(image); break;
        case 15: image.ExtractChannel(2); break;
        case 16: image.ExtractChannel(1); break;
        case 17: image.ExtractChannel(3); break;
        case 49: image.ReplaceBelow(fa, static_cast<float>(b)); break;
        case 50: image.ReplaceAbove(fa, static_cast<float>(b)); break;
        default: break;
    }
}

void ApplyOneImageOperation(int code, TQImage& image, double a, double b) {
    if (code == 14) {
        // The undo copy must be taken first, because the filter receives it along with the image
        // it changes.
        image.SaveUndo();
        DebloomSaturated(image, UndoImage(), static_cast<float>(a));
    } else {
        DoOneImageOperation(code, image, a, b);
    }
    // The pointwise codes change every pixel; with a selection only the selected ones keep it.
    static constexpr int kBlended[] = {0, 1, 2, 3, 8, 9, 13, 49, 50};
    // The Id test makes sure the undo copy belongs to this image. Apart from code 14 nothing is
    // saved here, so blending depends on a copy saved before the call.
    if (UndoImage().Id() == image.Id() && std::find(std::begin(kBlended), std::end(kBlended), code) != std::end(kBlended))
        image.MaskBlend(UndoImage());
}

// With the value in both places, codes 49 and 50 become limits: code 49 with 500 replaces what
// lies below 500 by 500.
void ApplyOperationValue(int code, TQImage& image, double value) { ApplyOneImageOperation(code, image, value, value); }

// The result goes into image. Kind 7 is the mean of both, so 100 and 300 give 200; an unknown kind
// does nothing.
void ApplyTwoImageArithmetic(TQImage& image, TQImage& other, int kind) {
    switch (kind) {
        case 0: image.Add(other); break;
        case 1: image.Subtract(other); break;
        case 2: image.MultiplyBy(other, 0, 0, 0); break;
        case 3: image.DivideBy(other, 0, 0, 0); break;
        case 4: image.MinWith(other); break;
        case 5: image.MaxWith(other); break;
        case 6: image.AbsDifference(other); break;
        case 7: image.AddWeighted(other, 0.5f, 0.5f); break;
        case 8: MatchBackground(image, other); break;
        case 9: ApplyDefectMap(image, other.Plane1()); break;
        default: break;
    }
}
