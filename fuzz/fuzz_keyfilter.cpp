// A TNumEdit with 0 to 4 places worked by keys, selections and pastes.  After every typed key
// (a character key, or an editing key: Backspace, Delete, Home, End, Left, Right, alone or
// with Shift or Ctrl; the editing shortcuts such as Ctrl+V are no typing) the filter's
// promises must hold:
//  - what a character key types is refused, or takes the place of the selection, and only
//    digits, marks and signs are ever taken;
//  - typing cannot make a number with more places than Decimals: when the text had at most
//    one mark ("." or ","), none with 0 places, and at most Decimals digits after it, it still
//    has all that afterwards.  Digits are counted, not characters, since a sign typed behind
//    a number ("5-") is the filter's own rule.  A paste, an undo or a keyboard shortcut may
//    leave a text without that shape; typing is judged again once the text has it again.
//    Signs are not judged: "5-" may be typed, and from there "-5-" or "--".
//
// Input: a byte for Decimals, then actions of one byte and their operands.

#include "fuzz/Check.h"
#include "fuzz/QtFuzz.h"

#include "controls/Edit2.h"

#include <QClipboard>
#include <QTest>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    const int decimals = in.next() % 5;
    TNumEdit ed;
    ed.setDecimals(decimals);
    QApplication::clipboard()->clear();

    std::string steps;
    while (in.more()) {
        const QString before = ed.text();
        const auto sel = selectionOf(ed);
        // What a character key types; empty for other steps.
        std::optional<QString> typed;
        bool typing = true;
        QString step;
        switch (in.next() % 8) {
        case 0:
            typed = typeAscii(&ed, kNumberCharacters[in.next() % 14]);
            break;
        case 1: {
            const char c = static_cast<char>(in.next() % 128);
            typed = typeAscii(&ed, c);
            typing = !isEditingShortcut(c);
            step = QStringLiteral("key \\x%1").arg(static_cast<int>(c), 2, 16, QChar(u'0'));
            break;
        }
        case 2: {
            // A key of a foreign layout, or one that types two characters at once (as a
            // compose sequence can).
            const std::uint8_t k = in.next();
            if (k < 128)
                typed = QString::fromUtf16(kForeign[k % kForeign.size()]);
            else
                typed = QString(QChar::fromLatin1(kNumberCharacters[k % 14])) + QChar::fromLatin1(kNumberCharacters[in.next() % 14]);
            QTest::sendKeyEvent(QTest::Click, &ed, Qt::Key_unknown, *typed, Qt::NoModifier);
            break;
        }
        case 3:
            step = pressEditingKey(&ed, in.next());
            break;
        case 4: {
            const int start = in.position(before.size());
            const int end = in.position(before.size());
            step = QStringLiteral("select %1..%2").arg(start).arg(end);
            ed.setSelection(start, end - start);
            break;
        }
        case 5: {
            const int at = in.position(before.size());
            step = QStringLiteral("caret %1").arg(at);
            ed.setCursorPosition(at);
            break;
        }
        case 6: {
            typing = false;
            const QString clip = pasteText(in);
            step = "paste " + clip;
            QApplication::clipboard()->setText(clip);
            ed.paste();
            if (ed.text() != replaced(before, sel, clip))
                fuzzref::fail("paste of " + show(clip) + " into " + show(before) + " gave " + show(ed.text()));
            break;
        }
        default: {
            // Keys and menu actions that are no typing: paste, undo, cut and copy by key, and
            // the context menu's undo, cut and select all.  Not redo, for the reason typeAscii
            // gives.
            typing = false;
            static const char* const names[] = {"Shift+Ins", "Alt+Backspace", "Shift+Del", "Ctrl+Ins", "undo", "cut", "select all"};
            const int which = in.next() % 7;
            step = names[which];
            switch (which) {
            case 0: QTest::keyClick(&ed, Qt::Key_Insert, Qt::ShiftModifier); break;
            case 1: QTest::keyClick(&ed, Qt::Key_Backspace, Qt::AltModifier); break;
            case 2: QTest::keyClick(&ed, Qt::Key_Delete, Qt::ShiftModifier); break;
            case 3: QTest::keyClick(&ed, Qt::Key_Insert, Qt::ControlModifier); break;
            case 4: ed.undo(); break;
            case 5: ed.cut(); break;
            default: ed.selectAll(); break;
            }
            break;
        }
        }
        if (typed && step.isEmpty())
            step = "type " + *typed;
        steps += step.toStdString() + "; ";

        const QString after = ed.text();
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
