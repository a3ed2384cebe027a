#pragma once

// The key filter's table: what typing does to a number field, shared by the test of the rule
// alone (KeyFilterRulesTest.cpp) and the test of the field that applies it (KeyFilterTest.cpp).

#include <ostream>

// Types `keys` into a field showing `text` with the selection [selStart, selStart+selLength)
// (the caret at selStart when selLength is 0).  "\b" in keys is backspace.
struct KeyCase {
    const char* name;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
    const char* text;
    int selStart;
    int selLength;
    int decimals;
    const char* keys;
    const char* want;
};

inline constexpr KeyCase kKeyCases[] = {
    {"Digits", "", 0, 0, 2, "12", "12"},
    {"LetterRefused", "", 0, 0, 2, "a1", "1"},
    {"BlankRefused", "1", 1, 0, 2, " 2", "12"},
    {"ExponentRefused", "1", 1, 0, 2, "e5", "15"},
    {"BackspacePasses", "12", 2, 0, 2, "\b", "1"},
    {"ThirdDecimalRefused", "12.34", 5, 0, 2, "5", "12.34"},
    {"DigitBeforePointPasses", "12.34", 0, 0, 2, "5", "512.34"},
    {"DigitBeforeCommaPasses", "12,34", 0, 0, 2, "5", "512,34"},
    {"CommaLimitAtEnd", "12,34", 5, 0, 2, "5", "12,34"},
    // A pasted text may hold any character: places are counted in characters, not bytes
    // of UTF-8 nor halves of a surrogate pair.
    {"PlacesCountCharactersNotBytes", "1.\u00e4\u00e4", 4, 0, 3, "5", "1.\u00e4\u00e45"},
    {"PlacesCountCodePoints", "1,\U0001F600", 4, 0, 2, "5", "1,\U0001F6005"},
    {"SecondDecimalThenLimit", "12.3", 4, 0, 2, "45", "12.34"},
    {"TypingCutsDecimals", "", 0, 0, 2, "12.345", "12.34"},
    {"SelectedDecimalsReplaced", "12.50", 3, 2, 2, "75", "12.75"},
    {"SelectedDecimalReplaced", "12.34", 4, 1, 2, "5", "12.35"},
    {"WholeCommaSelectionReplaced", "12,50", 0, 5, 2, "3", "3"},
    // A text pasted with too many places can still be edited before its mark.
    {"PastedPlacesEditedBeforeTheMark", "1,2345", 0, 0, 2, "9", "91,2345"},
    {"WholeSelectionReplaced", "12.34", 0, 5, 2, "7", "7"},
    {"SignInEmpty", "", 0, 0, 2, "-", "-"},
    {"SecondSignAtStartRefused", "-5", 0, 0, 2, "+", "-5"},
    // A leading "+" is a sign as much as "-" is.
    {"SecondSignBeforePlusRefused", "+5", 0, 0, 2, "-", "+5"},
    {"SecondSignAfterStartRefused", "-5", 2, 0, 2, "-", "-5"},
    {"SignReplacesSelectionFromStart", "-5", 0, 2, 2, "+", "+"},
    {"SignReplacesLeadingSign", "-5", 0, 1, 2, "+", "+5"},
    {"SignAfterNumberPasses", "5", 1, 0, 2, "-", "5-"},
    {"NoDecimalsRefusesMarks", "5", 1, 0, 0, ".,", "5"},
    {"NoDecimalsDigits", "5", 1, 0, 0, "6", "56"},
    {"CommaAsMark", "1", 1, 0, 2, ",25", "1,25"},
    // A second mark would make the text unreadable: refused unless it replaces the first.
    {"SecondPointRefused", "1.2", 3, 0, 2, ".", "1.2"},
    {"CommaAfterPointRefused", "1.2", 3, 0, 2, ",", "1.2"},
    {"PointBeforeCommaRefused", "1,2", 0, 0, 2, ".", "1,2"},
    {"MarkReplacesSelectedMark", "1.2", 1, 1, 2, ",", "1,2"},
    {"MarkReplacesSelectionWithMark", "12.34", 0, 5, 2, ".", "."},
    {"MarkWithSelectionMissingTheMarkRefused", "12.34", 0, 2, 2, ",", "12.34"},
    // Nor may a mark put more than Decimals places behind itself.
    {"MarkBeforeThreeDigitsRefused", "123", 0, 0, 2, ".", "123"},
    {"MarkBeforeThreeOfFourRefused", "1234", 1, 0, 2, ",", "1234"},
    {"MarkBeforeTwoDigitsPasses", "1234", 2, 0, 2, ".", "12.34"},
    {"ControlCharactersRefused", "1", 1, 0, 2, "\r\x1b", "1"},
};
