#include "controls/KeyFilter.h"

#include <QList>
#include <QString>

namespace kv {

namespace {

bool isMark(char16_t c)
{
    return c == u'.' || c == u',';
}

bool isSign(char16_t c)
{
    return c == u'+' || c == u'-';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The places behind the first `mark`: the characters (code points, whatever a paste
// brought) up to the next such mark or the end.
qsizetype placesBehind(QStringView t, char16_t mark)
{
    const auto first = t.indexOf(QChar(mark));
    if (first < 0)
        return 0;
    const QStringView rest = t.sliced(first + 1);
    const auto next = rest.indexOf(QChar(mark));
    return (next < 0 ? rest : rest.first(next)).toUcs4().size();
}

} // namespace

char16_t acceptedKey(QStringView text, qsizetype selStart, qsizetype selLength, int decimals, char16_t key)
{
    return judgeKey(text, selStart, selLength, decimals, key) == KeyRefusal::None ? key : 0;
}

KeyRefusal judgeKey(QStringView text, qsizetype selStart, qsizetype selLength, int decimals, char16_t key)
{
    if (!(key == u'\b' || isDigit(key) || isMark(key) || isSign(key)))
        return KeyRefusal::NoNumberCharacter;

    const QStringView head = text.first(selStart);
    const QStringView tail = text.sliced(selStart + selLength);

    if (isMark(key)) {
        if (decimals == 0)
            return KeyRefusal::NoPlaces;
        // A second mark would make the text unreadable: it is taken only where it replaces a
        // selection that holds every mark the text has.
        for (const QStringView outside : {head, tail})
            for (const QChar c : outside)
                if (isMark(c.unicode()))
                    return KeyRefusal::SecondMark;
    }

    if (isSign(key) && !text.isEmpty() && isSign(text.front().unicode()) && (selStart > 0 || selLength == 0))
        return KeyRefusal::SecondSign;

    if (isDigit(key) || isMark(key)) {
        // Judged on the text the key makes, so that a digit before the mark or in the place
        // of selected places passes.  Measured against the text less the selection, not the
        // text as it was: replacing a sign or a pasted letter behind the mark by a digit
        // must not add a place either, while a text pasted with too many places can still
        // be edited before its mark.
        const QString made = text.toString().replace(selStart, selLength, QChar(key));
        const QString without = text.toString().remove(selStart, selLength);
        for (const char16_t mark : {u'.', u','}) {
            const auto places = placesBehind(made, mark);
            if (places > decimals && places > placesBehind(without, mark))
                return KeyRefusal::TooManyPlaces;
        }
    }
    return KeyRefusal::None;
}

} // namespace kv
