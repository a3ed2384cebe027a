#pragma once

#include "tools/Vat.h"

#include <array>
#include <cstddef>
#include <exception>
#include <optional>

namespace kv {

// The calculator's amounts, in the order of its fields: the net amount, the VAT and the gross
// amount at the first rate, the same at the second rate, and the difference of the two gross
// amounts.
enum class Field { Net, FirstVat, FirstGross, SecondVat, SecondGross, Difference };
inline constexpr std::size_t kFieldCount = 6;

// The VAT and the gross field of the first (0) or the second (1) rate.
constexpr Field vatField(std::size_t column)
{
    return column == 0 ? Field::FirstVat : Field::SecondVat;
}
constexpr Field grossField(std::size_t column)
{
    return column == 0 ? Field::FirstGross : Field::SecondGross;
}

// What one change of an amount makes every field show.
struct Recalculation {
    // The amount each field is to show, indexed by Field, for a field to format to the cent.
    // Empty for the field that changed (it keeps what the user typed) and for every field the
    // recalculation did not reach before it failed.
    std::array<std::optional<double>, kFieldCount> amounts;
    // What ended the recalculation early (EInvalidOp, EOverflow, EZeroDivide); empty where it
    // reached every field.
    std::exception_ptr failure;
    // The amount that could not be computed where it failed: the net amount (typed, or from the
    // typed VAT or gross amount), a VAT, a gross amount or the difference.
    Field failedAt = Field::Net;

    const std::optional<double>& operator[](Field f) const { return amounts[static_cast<std::size_t>(f)]; }
};

// The amounts that follow when the field `changed` comes to hold `typed` at these rates: a
// typed VAT or gross amount gives the net amount as the unrounded quotient, which its field
// shows to the cent; everything else follows from the net amount in whole cents (see Vat.h):
// each VAT is the net amount times its rate, and each gross amount the net amount plus the VAT
// as its field shows it (a typed VAT with all its places).  A typed gross amount keeps the VAT
// it contains, so that net and VAT add up to it.  The difference is the first gross amount less
// the second.  Never throws: a failure ends the recalculation where it happens and is kept in
// the result with the amounts reached before it.
Recalculation recalculate(Field changed, double typed, const VatRates& rates);

// x to the cent exactly as its two-decimal text shows it (half a cent rounds away from zero).
// Throws EInvalidOp from kAmountLimit on, where a double no longer holds every cent, and where
// x is not a number.
double RoundCent(double x);

// The first gross amount less the second, as the difference field shows it: no rounding but
// the field's own.  Throws EInvalidOp from kAmountLimit on.
double grossDifference(double first, double second);

} // namespace kv
