#pragma once

#include <stdexcept>

namespace kv {

// The general error of the program's routines: its message names the routine and the
// reason in German ("kvWinExec -> Länge größer 1000") and is what the error box shows.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An invalid floating-point operation: a value that does not fit the integer it is
// converted to, or a NaN where a number is needed.
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Ungültige Gleitkommaoperation") {}
};

// A division by zero.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception("Gleitkommadivision durch Null") {}
};

// A result beyond the range of a double.
class EOverflow : public Exception {
public:
    EOverflow() : Exception("Gleitkommaüberlauf") {}
};

// An amount too large to compute with, as a person is told it: the message names the amount
// ("Der Bruttobetrag 19 % ist zu groß zum Rechnen.").
class EAmountTooLarge : public Exception {
public:
    using Exception::Exception;
};

} // namespace kv
