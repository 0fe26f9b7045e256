/*
 * Gives the plugin's code access to the host's active image: its pixels, selection, marks,
 * statistics and FITS header. Most functions ask for the active image anew and pass requests
 * through CallHost, with addresses cast to integers for the values that come back. Without an
 * image they answer with zeros, negative values, false or null, or do nothing, and these answers
 * differ between functions. The one lasting object is the view shared by ActiveImageView and the
 * statistics.
 */
#include "plugin/picamdesk/host/uCcdActive.h"

#include "core/PluginAbi.h"
#include "plugin/picamdesk/host/uCcdImage.h"
#include "plugin/picamdesk/host/uDeskServices.h"
#include "plugin/picamdesk/image/uFitsStr.h"
#include "plugin/picamdesk/host/uPluginLink.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

intptr_t Address(int32_t& value) { return reinterpret_cast<intptr_t>(&value); }

// The rectangle's corners; false without a rectangle selection.
bool RectangleCorners(intptr_t image, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    // The corners passed to the query are input as well as output, so they must be set before the
    // call.
    x1 = y1 = x2 = y2 = 0;
    // Only a rectangle answers the second corner to inputs that are no mark request.
    if (CallHost(HOST_SELECTION_QUERY, image, Address(x2), Address(y2)) == 0) return false;
    return CallHost(HOST_SELECTION_ORIGIN, image, Address(x1), Address(y1)) != 0;
}

int MarkCount(intptr_t image) {
    // HOST_QUERY_MARKS in both values asks for the number of marks, which comes back in the first.
    // LastMarkOffset puts an index in the second instead and receives that mark's position.
    int32_t count = HOST_QUERY_MARKS, all = HOST_QUERY_MARKS;
    return CallHost(HOST_SELECTION_QUERY, image, Address(count), Address(all)) != 0 ? count : 0;
}

tfitsstrings HeaderFromText(const std::string& text) {
    tfitsstrings header;
    // Text without line breaks is taken as cards of fixed width set end to end. Otherwise either
    // break character ends a line, and the empty piece between CR and LF is skipped.
    if (text.find_first_of("\r\n") == std::string::npos) {
        for (size_t at = 0; at < text.size(); at += kFitsCardWidth) header.Add(text.substr(at, kFitsCardWidth));
        return header;
    }
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        if (end > start) header.Add(text.substr(start, end - start));
        start = end + 1;
    }
    return header;
}

std::string Upper(std::string text) {
    // The unsigned char parameter matters: toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

float* GetActiveImageBuffer(int plane, int& width, int& height) {
    const intptr_t image = ActiveImage();
    if (!ImageSize(image, width, height)) {
        width = height = 0;
        return nullptr;
    }
    return ImagePlaneBuffer(image, plane);
}

void ActiveImageSize(int& width, int& height) { ImageSize(ActiveImage(), width, height); }

void RefreshActiveImage() {
    if (const intptr_t image = ActiveImage()) CallHost(HOST_REFRESH, image, 1, 0);
}

void StoreUndoActiveImage() {
    if (const intptr_t image = ActiveImage()) CallHost(HOST_STORE_UNDO, image, 0, 0);
}

void SelectionRect100k(int& x, int& y, int& w, int& h) {
    const intptr_t image = ActiveImage();
    int width = 0, height = 0;
    if (!ImageSize(image, width, height) || width <= 0 || height <= 0) {
        // -2 in all four says that there is no usable image, -1 below that the image has no
        // rectangle selection.
        x = y = w = h = -2;
        return;
    }
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!RectangleCorners(image, x1, y1, x2, y2)) {
        x = y = w = h = -1;
        return;
    }
    x = static_cast<int>(std::lround(x1 * 100000.0 / width));
    // Measured from the opposite edge to the host's rows, and the corners are inclusive. In an
    // image 1000 high, rows 100 to 299 give y = (1000 - 299 - 1) * 100 = 70000 and h = 200 * 100 =
    // 20000.
    y = static_cast<int>(std::lround((height - y2 - 1) * 100000.0 / height));
    w = static_cast<int>(std::lround((x2 - x1 + 1) * 100000.0 / width));
    h = static_cast<int>(std::lround((y2 - y1 + 1) * 100000.0 / height));
}

// True says only that an image is active; without a rectangle the four values stay -1, so callers
// have to check them too.
bool SelectionRect(int& x1, int& y1, int& width, int& height) {
    const intptr_t image = ActiveImage();
    x1 = y1 = width = height = -1;
    if (image == 0) return false;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    if (RectangleCorners(image, ax, ay, bx, by)) {
        x1 = ax;
        y1 = ay;
        width = bx - ax + 1;
        height = by - ay + 1;
    }
    return true;
}

bool SelectionCentre(double& x, double& y) {
    const intptr_t image = ActiveImage();
    x = y = -1;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (image == 0) return false;
    if (RectangleCorners(image, x1, y1, x2, y2)) {
        x = (x1 + x2) / 2.0;
        y = (y1 + y2) / 2.0;
        return true;
    }
    // Without a rectangle the selection may still have an origin, which then serves as the centre.
    // For a rectangle the midpoint can be a half: columns 10 to 13 give 11.5.
    if (CallHost(HOST_SELECTION_ORIGIN, image, Address(x1), Address(y1)) == 0) return false;
    x = x1;
    y = y1;
    return true;
}

bool LastMarkOffset(double& dx, double& dy) {
    const intptr_t image = ActiveImage();
    int width = 0, height = 0;
    dx = dy = 0;
    if (!ImageSize(image, width, height) || width <= 0 || height <= 0) return false;
    const int count = MarkCount(image);
    int32_t x = HOST_QUERY_MARKS, y = count - 1;
    if (count <= 0 || CallHost(HOST_SELECTION_QUERY, image, Address(x), Address(y)) == 0) return false;
    // A fraction of the image size from the centre, negative to the left: x = 750 in a width of
    // 1000 gives 0.25. The half size is an integer, so a width of 1001 is centred on 500.
    dx = static_cast<double>(x - width / 2) / width;
    dy = static_cast<double>(y - height / 2) / height;
    return true;
}

void PixelsToChipFraction(int x, int y, int& fx, int& fy) {
    int width = 0, height = 0;
    ActiveImageSize(width, height);
    if (width <= 0 || height <= 0) {
        fx = fy = 0;
        return;
    }
    // The 64-bit product is needed because x * 100000 passes the int range from 21475 pixels on.
    // The y fraction is flipped: row 250 of 1000 gives 75000.
    fx = static_cast<int>(static_cast<int64_t>(x) * 100000 / width);
    fy = 100000 - static_cast<int>(static_cast<int64_t>(y) * 100000 / height);
}

bool IsGuiderImage() {
    const intptr_t image = ActiveImage();
    if (image == 0) return false;
    const auto* name = reinterpret_cast<const char*>(CallHost(HOST_GET_FILE_NAME, image, 0, 0));
    // The whole name has to match, including case; a name with a folder in front does not count.
    return name != nullptr && std::string(name) == "Guider.fit";
}

// Each call attaches the same static view to the current image, so a reference kept from an
// earlier call changes with it. Without an image it gets a size of 1 by 1 and a null plane.
TBWImageView& ActiveImageView() {
    static TBWImageView view;
    int width = 0, height = 0;
    float* plane = GetActiveImageBuffer(1, width, height);
    if (plane == nullptr) width = height = 1;
    view.Attach(width, height, plane);
    return view;
}

TImageStatistics ActiveImageStatistics() {
    TImageStatistics s;
    int width = 0, height = 0;
    float* plane = GetActiveImageBuffer(1, width, height);
    // Leaves before the view is used, so without pixels the caller gets the default statistics.
    if (plane == nullptr) return s;
    TBWImageView& view = ActiveImageView();
    float low = 0, high = 0;
    view.MinMaxClean(low, high);
    double sum = 0, sigma = 0;
    view.SumAndSigma(sum, sigma);
    s.minimum = low;
    s.maximum = high;
    s.mean = sum / view.Count();
    s.sigma = sigma;
    s.median = view.MedianEstimate();
    return s;
}

// Brightens the middle row and column in the image's own pixels, then scales them back after 300
// ms. Factors of 4 and 0.25 are powers of two, so ordinary float values return exactly. Both
// passes use the pointer and size fetched at the start, so the image has to stay in place during
// the pause.
void ShowCentreCross() {
    int width = 0, height = 0;
    float* plane = GetActiveImageBuffer(1, width, height);
    if (plane == nullptr) return;
    const intptr_t image = ActiveImage();
    auto scale = [&](float factor) {
        const int row = height / 2, column = width / 2;
        for (int x = 0; x < width; ++x) plane[x + static_cast<int64_t>(row) * width] *= factor;
        for (int y = 0; y < height; ++y)
            if (y != row) plane[column + static_cast<int64_t>(y) * width] *= factor;
        CallHost(HOST_REFRESH, image, 0, 0);
    };
    scale(4);
    DeskServices().Sleep(300);
    scale(0.25f);
}

void SetImageHeaderKey(intptr_t image, const std::string& key, const std::string& text, double number) {
    const auto* present = reinterpret_cast<const char*>(CallHost(HOST_GET_HEADER, image, 0, 0));
    if (present == nullptr) return;
    tfitsstrings header = HeaderFromText(present);
    const std::string name = Upper(Trim(key));
    // This text is a marker that selects the number argument; any other text is stored as a
    // string. Comments are added as further cards, so earlier ones remain.
    if (text == "NUM%DAT")
        PutNumber(header, name, true, number);
    else if (name == "COMMENT")
        header.Add("COMMENT " + text);
    else
        PutString(header, name, text, true);
    FinishHeader(header);
    // A named string keeps the text alive while the host reads it through the address.
    const std::string joined = JoinedCards(header);
    CallHost(HOST_SET_HEADER, image, reinterpret_cast<intptr_t>(joined.c_str()), 0);
}

// The header text is split into cards anew on each call, and the key may come in any case or with
// spaces around it.
bool ReadHeaderText(const std::string& header, const std::string& key, std::string& value) {
    return GetString(HeaderFromText(header), Upper(Trim(key)), value);
}

bool ReadHeaderNumber(const std::string& header, const std::string& key, double& value) {
    return GetNumber(HeaderFromText(header), Upper(Trim(key)), value);
}
