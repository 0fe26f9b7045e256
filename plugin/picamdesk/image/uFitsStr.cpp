#include "plugin/picamdesk/image/uFitsStr.h"

#include "core/LibDateFormat.h"
#include "core/LibNumeric.h"
#include "core/LibNumText.h"

#include <algorithm>

namespace {

void Put(tfitsstrings& header, const std::string& key, const std::string& card, bool overwrite) {
    const int found = FindFitsKey(header, key);
    if (found >= 0) {
        if (!overwrite) return;
        header.Delete(found);
    }
    header.Add(card);
}

std::string Card(const std::string& key, int64_t value) { return PadFitsKey(key) + "= " + FormatFitsInt(value); }

} // namespace

void SetGeometry(tfitsstrings& header, int width, int height, int bitpix, bool colour) {
    while (header.Count() < (colour ? 6 : 5)) header.Add("");
    if (colour) header[5] = Card("NAXIS3", 3);
    header[4] = Card("NAXIS2", height);
    header[3] = Card("NAXIS1", width);
    header[2] = Card("NAXIS", colour ? 3 : 2);
    header[1] = Card("BITPIX", bitpix);
    DeleteFitsKey(header, "BZERO");
    DeleteFitsKey(header, "BSCALE");
}

void PutString(tfitsstrings& header, const std::string& key, const std::string& value, bool overwrite) {
    Put(header, key, PadFitsKey(key) + "= '" + value + "' ", overwrite);
}

void PutStringComment(tfitsstrings& header, const std::string& key, const std::string& value,
                      const std::string& comment, bool overwrite) {
    Put(header, key, PadFitsKey(key) + "= '" + value + "' / " + comment, overwrite);
}

void PutNumber(tfitsstrings& header, const std::string& key, bool overwrite, double value) {
    Put(header, key, PadFitsKey(key) + "= " + FormatFitsReal(value), overwrite);
}

void PutDate(tfitsstrings& header, const std::string& key, const std::string& comment, double dateTime, bool overwrite) {
    std::string text = FormatJulianDate("yyyy-mm-ddThh:nn:ss.zzz", DateTimeToJulianDate(dateTime));
    if (text.size() >= 2) text.resize(text.size() - 2);
    PutStringComment(header, key, text, comment, overwrite);
}

void DeleteKey(tfitsstrings& header, const std::string& key) { DeleteFitsKey(header, key); }

void NewHeader(tfitsstrings& header) {
    header.Clear();
    for (const char* card : {"SIMPLE  =                    T ", "BITPIX  =                   16 ",
                             "NAXIS   =                    2 ", "NAXIS1  =                    0 ",
                             "NAXIS2  =                    0 ", "END                            "})
        header.Add(card);
}

void FinishHeader(tfitsstrings& header) {
    for (int i = header.Count() - 1; i >= 0; --i)
        if (header[i] == "END" || header[i].rfind("END ", 0) == 0) header.Delete(i);
    while (!header.Empty() && header[header.Count() - 1].find_first_not_of(' ') == std::string::npos)
        header.Delete(header.Count() - 1);
    header.Add("END ");
}

std::string JoinedCards(const tfitsstrings& header) {
    std::string text;
    for (const std::string& card : header) text += (text.empty() ? "" : "\r\n") + card;
    return text;
}

bool GetString(const tfitsstrings& header, const std::string& key, std::string& value) {
    bool found = false;
    value = GetFitsString(header, key, found);
    return found;
}

bool GetNumber(const tfitsstrings& header, const std::string& key, double& value) {
    const int found = FindFitsKey(header, key);
    value = 0;
    return found >= 0 && ParseFitsNumber(header[found], 10, value);
}

void SortFloats(float* values, int first, int last) {
    if (first < 0 || last < first) return;
    std::sort(values + first, values + last + 1);
}

void SelectFloat(float* values, int first, int last, int k) {
    if (first < 0 || last < first || k < first || k > last) return;
    std::nth_element(values + first, values + k, values + last + 1);
}
