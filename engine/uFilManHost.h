#pragma once
// What the filter operation catalogue needs of the program: the open documents, the shared small
// question dialogs and the processing dialogs. The program installs them in FilterServices(); an
// empty slot means that dialog does not exist, so its question is not confirmed.
#include "engine/AskField.h"

#include <array>
#include <functional>
#include <string>

class TQImage;
class TStarList;
struct TWhiteBalanceData;

// One open document as the catalogue sees it.
class TFilterDocument {
public:
    virtual ~TFilterDocument() = default;
    virtual TQImage& Image() = 0;
    // The rectangle selection's bounds, or the whole image's with false when there is none.
    virtual bool SelectionBounds(int& x1, int& x2, int& y1, int& y2) const = 0;
    // The pixel of mark index (0 the first); false when there is no such mark.
    virtual bool GetMarkPixel(int index, int& x, int& y) const = 0;
    virtual bool HasPoints() const = 0;
    // The file name without folder, and the numbered name "#" + number + " " + that name.
    virtual std::string ShortName() const = 0;
    virtual std::string NumberedName() const = 0;
    // Star detection with the "Find stars" dialog's settings, not interactive; false when it
    // could not run.
    virtual bool FindStars() = 0;
    virtual const TStarList& Stars() const = 0;
    virtual void ClearStars() = 0;
};

// The open image windows.
class TFilterDocuments {
public:
    virtual ~TFilterDocuments() = default;
    virtual int Count() const = 0;
    // The last document whose file name without folder matches, or none.
    virtual TFilterDocument* FindByFileName(const std::string& name) = 0;
};

// The shared small dialogs; each returns true when confirmed and then holds the confirmed values.
class TFilterQuestions {
public:
    virtual ~TFilterQuestions() = default;
    // With recall and the caption last confirmed, the value last confirmed is shown instead.
    virtual bool AskNumber(const std::string& caption, const std::string& unit, TAskField& field, bool recall) = 0;
    virtual bool AskTwoNumbers(const std::string& caption, TAskField& first, TAskField& second, bool recall) = 0;
    virtual bool AskThreeNumbers(const std::string& caption, std::array<TAskField, 3>& fields) = 0;
    virtual bool AskText(const std::string& caption, std::string& text, bool recall) = 0;
    // "Select an image": false when not confirmed; otherwise chosen is the document, or none.
    virtual bool SelectImage(const std::string& caption, TFilterDocument*& chosen) = 0;
};

struct TIsophoteSettings {
    double Base = 0;
    double Top = 0;
    double Step = 0;
    bool MarkOnly = false;
};

// Mode 0 overwrite, 1 add, 2 subtract.
struct TFillSettings {
    double X1 = 0;
    double X2 = 0;
    double Y1 = 0;
    double Y2 = 0;
    double Value = 0;
    double Noise = 0;
    int Mode = 0;
};

struct TAlignSettings {
    int Method = 0;
    double X1 = 0;
    double Y1 = 0;
    double X2 = 0;
    double Y2 = 0;
};

struct TStarSearchSettings {
    int Count = 0;
    double FwhmMin = 0;
    double FwhmMax = 0;
    double SnMin = 0;
    double SnMax = 0;
    double AduMin = 0;
    double AduMax = 0;
};

// The processing dialogs, one entry each, filled by the dialog layer. The question entries return
// true when confirmed; their settings hold the dialog's fields whatever the result.
struct TFilterDialogs {
    // The isophote dialog bound to no document.
    std::function<bool(TIsophoteSettings& settings)> AskIsophotes;
    // The fill dialog under that window caption, for the image's largest pixel and the document.
    std::function<bool(const std::string& caption, int maxX, int maxY, TFilterDocument* document,
                       TFillSettings& settings)> AskFill;
    // The alignment dialog with the reference document and no second document.
    std::function<bool(TFilterDocument& reference, TAlignSettings& settings)> AskAlignment;
    // The dialog's fields set from the settings (values of 20000 or more leave a field as it is),
    // the image matched with the reference and aligned on it; false when they cannot be matched.
    std::function<bool(TQImage& image, TQImage& reference, const TAlignSettings& settings)> AlignImages;
    // The white-balance dialog's coefficients and methods.
    std::function<void(TWhiteBalanceData& data, int& mulMethod, int& biasMethod)> WhiteBalance;
    // The "Find stars" dialog (created on first use and kept); SetFindStars leaves the values in
    // it for the next search.
    std::function<bool(TStarSearchSettings& settings)> AskFindStars;
    std::function<void(const TStarSearchSettings& settings)> SetFindStars;
};

struct TFilterServices {
    TFilterQuestions* Ask = nullptr;
    TFilterDocuments* Documents = nullptr;
    TFilterDialogs Dialogs;
    // The main window's right status label, not sticky.
    std::function<void(const std::string& text)> ShowStatusMessage;
};

TFilterServices& FilterServices();
