// The key filter's rule, kv::acceptedKey, asked as a number field with 0 to 4 places asks it
// while keys, selections and pastes work on the field's text.  The field is modelled here
// (LineModel): a character the rule takes replaces the selection or goes in at the caret,
// backspace (which the rule judges too) removes the selection or the character before the
// caret, Delete the one after it, and a paste replaces the selection unjudged.  After every
// typed key (a character key, or an editing key: Backspace, Delete, Home, End, Left, Right,
// alone or with Shift) the rule's promises must hold:
//  - it returns the character it was asked about, or 0;
//  - what a character key types is refused, or takes the place of the selection, and only
//    digits, marks and signs are ever taken;
//  - typing cannot make a number with more places than Decimals: when the text had at most
//    one mark ("." or ","), none with 0 places, and at most Decimals digits after it, it still
//    has all that afterwards.  Digits are counted, not characters, since a sign typed behind
//    a number ("5-") is the filter's own rule.  A paste or a cut may leave a text without that
//    shape; typing is judged again once the text has it again.  Signs are not judged: "5-"
//    may be typed, and from there "-5-" or "--".
//
// Input: a byte for Decimals, then actions of one byte and their operands.

#include "fuzz/Check.h"
#include "fuzz/Editing.h"

#include "controls/KeyFilter.h"

#include <QString>

#include <algorithm>
#include <array>
#include <optional>

using namespace fuzzqt;

namespace {

// At most one mark (none with 0 places) and at most `decimals` digits after it.
bool hasNumberShape(const QString& t, int decimals)
{
    int marks = 0;
    int digitsAfter = 0;
    for (QChar c : t) {
        if (c == u'.' || c == u',')
            ++marks;
        else if (marks > 0 && c >= u'0' && c <= u'9')
            ++digitsAfter;
    }
    return marks <= (decimals > 0 ? 1 : 0) && digitsAfter <= decimals;
}

// Characters from beyond ASCII that look like parts of numbers, and one outside the BMP.
const std::array kForeign = {u"ä", u"€", u"\u2212", u"\uff11", u"\u0661", u"\u066b", u"\u00a0", u"\u202f", u"\U0001F600"};

std::string show(const QString& t)
{
    return fuzzref::escaped(t.toStdString());
}

// A pasted text of foreign characters and pieces of numbers.
QString foreignText(Bytes& in)
{
    QString s;
    for (int n = in.next() % 5; n > 0; --n) {
        const std::uint8_t k = in.next();
        s += k < 128 ? QString::fromUtf16(kForeign[k % kForeign.size()]) : QString(QChar::fromLatin1(kNumberCharacters[k % 14]));
    }
    return s;
}

// A single-line edit with the rule as its key filter: the text, and the selection from its
// anchor to the caret (the two the same where nothing is selected).
struct LineModel {
    int decimals;
    QString text;
    int anchor = 0;
    int caret = 0;

    std::pair<int, int> selection() const { return std::minmax(anchor, caret); }

    void replaceSelection(const QString& insert)
    {
        const auto sel = selection();
        text = replaced(text, sel, insert);
        anchor = caret = sel.first + static_cast<int>(insert.size());
    }

    void moveTo(int position, bool extend)
    {
        caret = std::clamp(position, 0, static_cast<int>(text.size()));
        if (!extend)
            anchor = caret;
    }

    // Asks the rule about key, then types what it took.
    void type(char16_t key)
    {
        const auto [start, end] = selection();
        const char16_t accepted = kv::acceptedKey(text, start, end - start, decimals, key);
        if (accepted != 0 && accepted != key)
            fuzzref::fail("asked about " + std::to_string(key) + " in " + show(text) + ", the rule answered " +
                          std::to_string(accepted));
        if (accepted == u'\b')
            removeBeside(-1);
        else if (accepted != 0)
            replaceSelection(QString(QChar(accepted)));
    }

    // Backspace (-1) and Delete (+1): the selection, or the character on that side of the caret.
    void removeBeside(int side)
    {
        if (anchor == caret)
            moveTo(caret + side, true);
        replaceSelection({});
    }

    // Backspace, Delete, Home, End, Left or Right, alone or with Shift, as chosen by k; returns
    // its name.
    QString pressEditingKey(std::uint8_t k)
    {
        static const char* const names[] = {"Backspace", "Delete", "Home", "End", "Left", "Right"};
        const bool shift = k / 6 % 2 != 0;
        switch (k % 6) {
        case 0: type(u'\b'); break;
        case 1: removeBeside(+1); break;
        case 2: moveTo(0, shift); break;
        case 3: moveTo(static_cast<int>(text.size()), shift); break;
        case 4: moveTo(anchor != caret && !shift ? selection().first : caret - 1, shift); break;
        default: moveTo(anchor != caret && !shift ? selection().second : caret + 1, shift); break;
        }
        return QString(shift ? "Shift+" : "") + names[k % 6];
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    LineModel line{in.next() % 5, {}};
    const int decimals = line.decimals;

    std::string steps;
    while (in.more()) {
        const QString before = line.text;
        const auto sel = line.selection();
        // What a character key types; empty for other steps.
        std::optional<QString> typed;
        bool typing = true;
        QString step;
        switch (in.next() % 8) {
        case 0:
            typed = QString(QChar::fromLatin1(kNumberCharacters[in.next() % 14]));
            line.type(typed->front().unicode());
            break;
        case 1: {
            // Any ASCII character, control characters included; backspace is an editing key.
            const char16_t c = in.next() % 128;
            line.type(c);
            if (c != u'\b')
                typed = QString(QChar(c));
            step = QStringLiteral("key \\x%1").arg(static_cast<int>(c), 2, 16, QChar(u'0'));
            break;
        }
        case 2: {
            // A key of a foreign layout, or one that types two characters at once (as a
            // compose sequence can): each character is judged against the text the ones
            // before it left.
            const std::uint8_t k = in.next();
            if (k < 128)
                typed = QString::fromUtf16(kForeign[k % kForeign.size()]);
            else
                typed = QString(QChar::fromLatin1(kNumberCharacters[k % 14])) + QChar::fromLatin1(kNumberCharacters[in.next() % 14]);
            for (const QChar c : *typed)
                line.type(c.unicode());
            break;
        }
        case 3:
            step = line.pressEditingKey(in.next());
            break;
        case 4: {
            const int start = in.position(before.size());
            const int end = in.position(before.size());
            step = QStringLiteral("select %1..%2").arg(start).arg(end);
            line.anchor = start;
            line.caret = end;
            break;
        }
        case 5: {
            const int at = in.position(before.size());
            step = QStringLiteral("caret %1").arg(at);
            line.moveTo(at, false);
            break;
        }
        case 6: {
            typing = false;
            const QString clip = pasteText(in);
            step = "paste " + clip;
            line.replaceSelection(clip);
            break;
        }
        default: {
            // Editing that is no typing: a paste of foreign characters, a cut, select all.
            typing = false;
            switch (in.next() % 3) {
            case 0: {
                const QString clip = foreignText(in);
                step = "paste " + clip;
                line.replaceSelection(clip);
                break;
            }
            case 1:
                step = "cut";
                line.replaceSelection({});
                break;
            default:
                step = "select all";
                line.anchor = 0;
                line.caret = static_cast<int>(line.text.size());
                break;
            }
            break;
        }
        }
        if (typed && step.isEmpty())
            step = "type " + *typed;
        steps += step.toStdString() + "; ";

        const QString after = line.text;
        const auto report = [&](const std::string& what) {
            fuzzref::fail(what + " (Decimals " + std::to_string(decimals) + ", text " + show(before) + ", selection " +
                          std::to_string(sel.first) + ".." + std::to_string(sel.second) + ", now " + show(after) +
                          ")\n  after: " + steps);
        };
        if (typed && !typedOrRefused(before, sel, *typed, after))
            report("the typed characters did not replace the selection, or were no part of a number");
        if (typing && hasNumberShape(before, decimals) && !hasNumberShape(after, decimals))
            report("typing made more places than Decimals, or a second mark");
    }
    return 0;
}
