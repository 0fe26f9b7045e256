#include "core/ImaReaders.h"

#include "core/ImaColor.h"
#include "core/ImaFits.h"
#include "core/ImaFitsKeys.h"
#include "core/LibBitmap.h"
#include "core/LibFolders.h"
#include "core/LibLang.h"
#include "core/LibRegularFile.h"
#include "core/LibSharedLibrary.h"
#include "core/LibStrings.h"
#include "core/LibUiHooks.h"
#include "core/uCameraFiles.h"
#include "core/uCameraFormats.h"
#include "core/uCameraRaw.h"
#include "core/uJpeg.h"
#include "core/uPng.h"
#include "core/uRasters.h"
#include "core/uSbig.h"
#include "core/uTga.h"
#include "core/uTiff.h"
#include "core/uVelmorix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <sys/stat.h>
#include <mutex>
#include <utility>

namespace {

void ReadFitsImage(const std::string& fileName, TBitmap*, TQImage& image) { LoadFitsFile(image, fileName); }

struct TReaderTable {
    std::array<TImageReader, kImageReaderSlots> slots{};
    void* rawLibrary = nullptr;
    TRawDecoder raw;
    std::mutex mutex;
};

TReaderTable& Table() {
    static TReaderTable table;
    return table;
}

void BindRawLibrary(TReaderTable& table) {
    std::string error;
    table.rawLibrary = OpenSharedLibrary(ProgramFolder() + kRawLibraryName, error);
    if (table.rawLibrary == nullptr) return;
    BindSharedLibraryEntry(table.rawLibrary, "di_initializew", table.raw.Initialize, error);
    BindSharedLibraryEntry(table.rawLibrary, "di_finalize", table.raw.Finalize, error);
    BindSharedLibraryEntry(table.rawLibrary, "di_activate", table.raw.Activate, error);
    BindSharedLibraryEntry(table.rawLibrary, "di_time", table.raw.Time, error);
    if (!table.raw.Available()) FreeImageReaders();
}

std::once_flag gInitOnce;

bool IsClipboardName(const std::string& fileName) { return fileName == kClipboardFileName; }

float LevelAsSingle(double v) { return static_cast<float>(std::clamp(v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX))); }

void SetDefaultLevels(TQImage& image) {
    if (image.StatusFlags & sfSamples8Bit)
        image.SetVisu(dtLinear, 0, 255);
    else
        image.AutoVisu();
}

// Range, background, display levels, file-name comment, thumbnail or import keys.
void PostProcess(const std::string& fileName, TBitmap* preview, TQImage& image) {
    const bool rangeKnown = std::exchange(image.RangeKnown, false);
    if (preview != nullptr && (image.StatusFlags & sfRendered)) return;
    try {
        if (!rangeKnown) image.CalcMinMaxExact();
        image.CalcBackground();
    } catch (...) {
        image.AddFlags(sfFailed | sfBadHeader);
        return;
    }
    const bool fromFile = image.StatusFlags & sfHeaderKeys;
    if (!fromFile) {
        if (!IsClipboardName(fileName)) AddFitsComment(image.Header(), fileName);
        SetDefaultLevels(image);
    } else {
        double low = 0, high = 0;
        std::string curve;
        int type = 0;
        if (GetFitsVisu(image.Header(), low, high, curve, type)) {
            if (type == dtUserCurve) ParseCurve(curve, image.Visu().Curve);
            image.SetVisu(type, LevelAsSingle(low), LevelAsSingle(high));
        } else {
            SetDefaultLevels(image);
        }
    }
    if (preview != nullptr)
        image.RenderThumbnail(*preview, preview->Width());
    else if (!fromFile)
        AddImportKeys(image);
}

} // namespace

void InitImageReaders() {
    std::call_once(gInitOnce, [] {
        TReaderTable& table = Table();
        table.slots.fill(nullptr);
        // Slots in their search order: 0 clipboard picture, 1 custom raw file with priority,
        // 2 BMP and DIB, 3 AVI, 4 JPEG, 5 PNG with a FITS header, 6 FITS, 7 text matrix,
        // 8 SBIG with a text header, 9 HISIS, 10 camera RAW, 11 TIFF, 12 SBIG ST-4, 13 Cookbook,
        // 14 Lynxx, 15 ".img", 16 TGA, 17 FreeImage formats, 18 custom raw file without
        // priority, 19 headerless frames known by their size.
        table.slots[0] = ReadClipboardImage;
        table.slots[1] = ReadCustomRawFirst;
        table.slots[2] = ReadBmpImage;
        table.slots[3] = ReadAviImage;
        table.slots[4] = ReadJpegImage;
        table.slots[5] = ReadPngImage;
        table.slots[6] = ReadFitsImage;
        table.slots[7] = ReadTextMatrixImage;
        table.slots[8] = ReadSbigImage;
        table.slots[9] = ReadPicImage;
        table.slots[10] = ReadCameraRawImage;
        table.slots[11] = ReadTiffImage;
        table.slots[12] = ReadSt4Image;
        table.slots[13] = ReadCookbookImage;
        table.slots[14] = ReadLynxxImage;
        table.slots[15] = ReadImgImage;
        table.slots[16] = ReadTgaImage;
        table.slots[17] = ReadFreeImageFormats;
        table.slots[18] = ReadCustomRawLast;
        table.slots[19] = ReadSizedRawImage;
        BindRawLibrary(table);
    });
}

void FreeImageReaders() {
    TReaderTable& table = Table();
    std::lock_guard lock(table.mutex);
    CloseSharedLibrary(table.rawLibrary);
    table.rawLibrary = nullptr;
    table.raw = TRawDecoder{};
}

const TRawDecoder& RawDecoder() {
    InitImageReaders();
    return Table().raw;
}

void WithRawDecoder(const std::function<void(const TRawDecoder&)>& calls) {
    InitImageReaders();
    TReaderTable& table = Table();
    std::lock_guard lock(table.mutex);
    calls(table.raw);
}

TImageReader ImageReaderAt(int slot) {
    InitImageReaders();
    if (slot < 0 || slot >= kImageReaderSlots) return nullptr;
    return Table().slots[static_cast<size_t>(slot)];
}

TImageReader ReplaceImageReader(int slot, TImageReader reader) {
    InitImageReaders();
    if (slot < 0 || slot >= kImageReaderSlots) return nullptr;
    return std::exchange(Table().slots[static_cast<size_t>(slot)], reader);
}

void LoadImageFile(const std::string& fileName, TBitmap* preview, TQImage& image) {
    InitImageReaders();
    if (!IsClipboardName(fileName) && !FileHasData(fileName)) {
        image.AddFlags(sfFailed);
        return;
    }
    image.RangeKnown = false;
    for (TImageReader reader : Table().slots) {
        if (reader == nullptr) {
            image.AddFlags(sfFailed);
            return;
        }
        try {
            reader(fileName, preview, image);
        } catch (...) {
            image.AddFlags(sfFailed);
        }
        if (image.OutOfMemory) image.AddFlags(sfNoMemory);
        if (image.StatusFlags & sfFailed) return;
        if (image.StatusFlags & sfRecognised) break;
    }
    if (image.StatusFlags & sfRecognised) PostProcess(fileName, preview, image);
}

std::unique_ptr<TQImage> LoadImageFileOrWarn(const std::string& fileName, bool warn) {
    auto image = std::make_unique<TQImage>();
    LoadImageFile(fileName, nullptr, *image);
    if (image->StatusFlags & sfRecognised) {
        Options().Run.ImageOpened = true;
        return image;
    }
    if (warn) {
        // A name that leads nowhere is no file of a wrong format.
        struct stat info{};
        const bool missing = !IsClipboardName(fileName) && ::stat(fileName.c_str(), &info) != 0 && errno == ENOENT;
        const std::string message = TranslateString(missing                                  ? "File does not exist"
                                                    : (image->StatusFlags & sfNoMemory) ? "Out of memory"
                                                                                        : "Incompatible file format");
        ShowErrorMessage(TranslateString("Open"), message + "\r" + fileName);
    }
    return nullptr;
}

bool IsStarFile(const std::string& fileName) {
    const size_t dot = fileName.find_last_of("./");
    if (dot == std::string::npos || fileName[dot] != '.') return false;
    const std::string ext = UpperCaseAscii(std::string_view(fileName).substr(dot));
    if (ext != ".STA" && ext != ".TXT") return false;
    std::string head;
    if (!ReadRegularFile(fileName, 30, head)) return false;
    return head.find("star file", 8) != std::string::npos;
}

bool FileHasData(const std::string& fileName) { return RegularFileSize(fileName) >= 4; }

std::unique_ptr<TQImage> AverageFiles(const std::string& fileList) {
    std::vector<std::string> names;
    std::string_view rest(fileList);
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        const std::string_view line = TrimText(rest.substr(0, end));
        if (!line.empty()) names.emplace_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (names.empty()) return nullptr;
    std::unique_ptr<TQImage> result;
    for (const std::string& name : names) {
        auto image = std::make_unique<TQImage>();
        LoadImageFile(name, nullptr, *image);
        if (!(image->StatusFlags & sfRecognised)) return nullptr;
        if (!result) {
            result = std::move(image);
            continue;
        }
        if (!image->SameSizeAs(*result, false)) return nullptr;
        result->Add(*image);
    }
    const int count = static_cast<int>(names.size());
    if (count > 1) {
        result->MultiplyConstant(1.0f / static_cast<float>(count));
        result->RoundValues();
        SetCombinedDate(result->Header(), count, false, 0);
    }
    return result;
}
