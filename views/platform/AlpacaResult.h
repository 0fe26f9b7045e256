#pragma once
// What an Alpaca server's answer means: the JSON body of a call as its value or its failure, and
// the device list of the management API.
#include "views/platform/AlpacaClient.h"

#include <string>
#include <vector>

// The answer's "Value", or why the call failed: no answer, an HTTP error, a body that is not a
// JSON object, or a device error number. Arrays and objects come as their compact JSON text.
TAutomationResult AlpacaResult(const THttpAnswer& answer);
// The devices of the list's JSON text; entries without a type or number are passed over. False
// (and the reason in error) when the call failed or its value is not such a list.
bool ReadAlpacaDeviceList(const TAutomationResult& result, std::vector<TAlpacaDevice>& devices, std::string& error);
