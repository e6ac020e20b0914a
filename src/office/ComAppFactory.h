#pragma once

#include "platform/automation/Variant.h"

#include <string>

namespace zantoro {

enum class TComAppType { catWord = 0, catExcel = 1, catPowerPoint = 2 };

// First is the WPS ProgID of the type, Second the Microsoft one.
void GetComProgIDs(TComAppType appType, std::string& first, std::string& second);

// Creates the application object of the type, WPS first, then Microsoft.
// True when one was created; App then holds it and IsMicrosoft says which.
// On failure App is Unassigned, IsMicrosoft untouched, nothing is logged.
bool CreateComApp(TComAppType appType, automation::Variant& app, int& isMicrosoft);

} // namespace zantoro
