#pragma once

#include <array>

// The object names of the calculator window's amount fields, in the order of its columns:
// net amount, VAT and gross amount at 19 %, VAT and gross amount at 16 %, the difference of
// the gross amounts.
inline constexpr std::array<const char*, 6> kAmountFields = {
    "EdNettobetrag", "EdMwSt19", "EdBruttobetrag19", "EdMwSt16", "EdBruttobetrag16", "EdBruttobetragDiff"};
