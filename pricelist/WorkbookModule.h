#pragma once

#include "pricelist/Sheet.h"

// The workbook code as a module of its own, which the window loads when it first meets a
// workbook: libzip and what it brings (OpenSSL's libcrypto among them) then cost the start of
// the calculator nothing.  The command line links the same code directly.
namespace kv::prices {

struct WorkbookFunctions {
    decltype(&convertSheet) convert;
    decltype(&previewSheet) preview;
};

// The module's one exported symbol: a function returning its WorkbookFunctions.
inline constexpr const char* kWorkbookEntry = "kvWorkbookFunctions";

} // namespace kv::prices
