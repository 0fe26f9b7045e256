#pragma once
// The header cards of the plug-in's camera frames and script edits, over core's card list.
#include "core/ImaFitsHeader.h"

#include <string>

using tfitsstrings = TFitsStrings;

// Rewrites cards 2 to 5 (6 with colour, NAXIS3 3) and removes BZERO and BSCALE; a header too
// short for them gets blank cards first.
void SetGeometry(tfitsstrings& header, int width, int height, int bitpix, bool colour);
// Without overwrite a present key keeps its card; with it the old card goes and the new one
// comes last.
void PutString(tfitsstrings& header, const std::string& key, const std::string& value, bool overwrite);
void PutStringComment(tfitsstrings& header, const std::string& key, const std::string& value,
                      const std::string& comment, bool overwrite);
void PutNumber(tfitsstrings& header, const std::string& key, bool overwrite, double value);
// A string card of the date-time (days from 1899-12-30) to tenths of a second.
void PutDate(tfitsstrings& header, const std::string& key, const std::string& comment, double dateTime, bool overwrite);
void DeleteKey(tfitsstrings& header, const std::string& key);
void NewHeader(tfitsstrings& header);
// Every END card and the blank cards before the end go; one "END " card ends the header.
void FinishHeader(tfitsstrings& header);
// The cards joined by CR LF, as the host takes a header.
std::string JoinedCards(const tfitsstrings& header);
bool GetString(const tfitsstrings& header, const std::string& key, std::string& value);
bool GetNumber(const tfitsstrings& header, const std::string& key, double& value);

// Ascending, in place, over first..last (inclusive); SelectFloat leaves at k the value a full
// sort would put there. Ranges outside the array do nothing.
void SortFloats(float* values, int first, int last);
void SelectFloat(float* values, int first, int last, int k);
