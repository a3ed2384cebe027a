#pragma once

#include <QStringView>

namespace kv {

// The rule for a character typed into a number field with at most `decimals` places: the
// character the field takes, or 0 where it refuses it.  `text` is what the field shows, and
// [selStart, selStart + selLength) its selection; with nothing selected, selStart is the
// caret and selLength 0.  The selection lies within the text.
//
// Digits, "." and ",", "+" and "-" and backspace may pass, nothing else (control characters
// included).  A mark is refused with decimals 0, and where the text would then hold two
// marks: it may only replace a selection that holds every mark there is.  A sign is refused
// where the text begins with one, unless it replaces a selection from the start.  A digit or
// mark is refused where the text it makes (in the place of the selection, or at the caret)
// has more than `decimals` places behind its first "." or its first "," and more than the
// text has without the selection.  Places are the characters (code points, whatever a paste
// brought) up to the next mark of the same kind or the end.  A character that passes is
// returned as it came.
char16_t acceptedKey(QStringView text, qsizetype selStart, qsizetype selLength, int decimals, char16_t key);

// Why acceptedKey refuses a character, so that the field can say so; None where it takes it.
enum class KeyRefusal { None, NoNumberCharacter, NoPlaces, SecondMark, SecondSign, TooManyPlaces };
KeyRefusal judgeKey(QStringView text, qsizetype selStart, qsizetype selLength, int decimals, char16_t key);

} // namespace kv
