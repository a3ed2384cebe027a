// The calculator window worked through all six amount fields: focus changes (leaving a field
// reformats it), typed keys, pastes, the Up and Down keys and wheel turns.  After every step
// the shown texts must keep the window's promises, worked out here in exact cents from the
// texts alone ("the field changed by hand" is the editable field that the last step which
// changed a text by hand, not through a recalculation, was aimed at):
//  - the net amount counts as its text rounded to the cent, half away from zero ("0.125" while
//    typing counts as 0.13);
//  - each VAT amount not changed by hand is that net amount times 19 % or 16 %, rounded to the
//    cent half away from zero, but for the column whose gross amount was changed by hand: there
//    it is that gross amount, to the cent, less the net amount;
//  - each gross amount not changed by hand is the net amount plus its VAT as shown, rounded
//    to the cent half away from zero;
//  - the difference is the gross amount at 19 % less the one at 16 %, as shown, to the cent;
//  - where a VAT or gross amount was changed by hand, the net amount is it divided by its
//    rate, to within a cent;
//  - the field changed by hand keeps what was typed or pasted into it.
// Not judged, by design: after an error the fields disagree until the next change
// recalculates them without one; stepping the read-only difference sets it without any
// recalculation, and it disagrees until the next one; a text that is no number counts as 0.
// The window computes in doubles, which cannot hold every amount to the cent: 9e13 (cents near
// 2^53) is too high a bound, as from 2^46 (7.0e13) on neighbouring doubles lie more than a
// cent apart (net 70368744177664 gives a gross amount at 16 % of ...090.23, not .24).  A gross
// amount carries the rounding of three doubles (net, VAT, sum); below 2^44 (1.76e13) each is
// at most 2^-10, together under half a cent.  Where any amount reaches 2^44, nothing is judged.
//
// Input: actions of one byte and their operands.

#include "fuzz/Check.h"
#include "fuzz/Decimal.h"
#include "fuzz/QtFuzz.h"

#include "app/AmountFields.h"
#include "controls/Edit2.h"
#include "tools/Exceptions.h"
#include "tools/NumText.h"
#include "testing/RecordingLauncher.h"
#include "testing/ReportedErrors.h"
#include "app/kv.Solvarin.Hf.h"

#include <QClipboard>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <array>

using namespace fuzzqt;
using fuzzref::int128;

namespace {

// The amount fields in the order kAmountFields names them.
enum Field { kNet, kVat19, kGross19, kVat16, kGross16, kDiff, kFieldCount };
static_assert(kAmountFields.size() == kFieldCount);
using Texts = std::array<QString, kFieldCount>;

// Amounts are counted in units of 10^-23 euro, exactly.
constexpr int128 pow10(int n)
{
    int128 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}
constexpr int kUnitDigits = 23;
constexpr int128 kCent = pow10(kUnitDigits - 2);
constexpr int128 kLimit = (int128{1} << 44) * pow10(kUnitDigits);

// The value of a shown text; 0 for a text that is no number, nothing from 2^44 euros on.  Digits
// beyond the unit leave a value strictly between two units; it is made the tenth of a unit
// above the lower one, which no rounding to the cent can tell from the true value.
std::optional<int128> amountOf(const QString& text)
{
    // A field counts as the double its text reads as (the number routines' own targets
    // hold strToDoub to the nearest value), shown at 18 significant digits before its
    // cents are taken: "1.005", stored just below the half, is 1.00 as the field shows it.
    double x = 0;
    try {
        x = kv::toDouble(kv::strToDoub(text.toStdString()));
    } catch (const kv::EOverflow&) {
        return std::nullopt;
    }
    const auto d = fuzzref::roundSignificant(fuzzref::exactDecimal(x), 18);
    const std::string_view sig = d.significant();
    const long digits = static_cast<long>(sig.size());
    if (d.exponent + digits > 14)
        return std::nullopt;
    const long shift = d.exponent + kUnitDigits - 1;
    int128 v = 0;
    bool beyond = false;
    for (long i = 0; i < digits; ++i) {
        if (i < digits + std::min(shift, 0L))
            v = v * 10 + (sig[static_cast<std::size_t>(i)] - '0');
        else
            beyond = beyond || sig[static_cast<std::size_t>(i)] != '0';
    }
    for (long i = 0; i < shift; ++i)
        v *= 10;
    v = v * 10 + beyond;
    if (v >= kLimit)
        return std::nullopt;
    return d.negative ? -v : v;
}

// x / unit as an integer, halves away from zero.
int128 roundHalfAway(int128 x, int128 unit)
{
    int128 q = x / unit;
    const int128 r = x % unit;
    if (2 * (r < 0 ? -r : r) >= unit)
        q += x < 0 ? -1 : 1;
    return q;
}

std::string str(int128 v)
{
    return v < 0 ? "-" + fuzzref::BigNat(static_cast<fuzzref::uint128>(-v)).toString()
                 : fuzzref::BigNat(static_cast<fuzzref::uint128>(v)).toString();
}

// The first promise the texts break, or "".  byHand: the field changed by hand, or -1.
std::string brokenPromise(const Texts& shown, int byHand, bool diffStepped)
{
    std::array<int128, kFieldCount> a;
    for (int i = 0; i < kFieldCount; ++i) {
        const auto v = amountOf(shown[i]);
        if (!v)
            return {};
        a[i] = *v;
    }
    const auto mismatch = [](const char* what, int128 got, int128 want) {
        return std::string(what) + " shows " + str(got) + " cents, want " + str(want);
    };
    const int128 net = roundHalfAway(a[kNet], kCent);
    struct Rate {
        Field vat, gross;
        int percent;
    };
    for (const Rate r : {Rate{kVat19, kGross19, 19}, Rate{kVat16, kGross16, 16}}) {
        const int128 vat = roundHalfAway(a[r.vat], kCent);
        // A gross amount changed by hand keeps the VAT it contains: net and VAT add up to it.
        const int128 wantVat = byHand == r.gross ? roundHalfAway(a[r.gross], kCent) - net
                                                 : roundHalfAway(net * r.percent, 100);
        if (byHand != r.vat && vat != wantVat)
            return mismatch(kAmountFields[r.vat], vat, wantVat);
        const int128 gross = roundHalfAway(a[r.gross], kCent);
        const int128 wantGross = roundHalfAway(net * kCent + a[r.vat], kCent);
        if (byHand != r.gross && gross != wantGross)
            return mismatch(kAmountFields[r.gross], gross, wantGross);
        // net = amount / (factor / 100), within a cent.
        for (const auto& [field, factor] : {std::pair{r.vat, r.percent}, std::pair{r.gross, 100 + r.percent}}) {
            const int128 cents = kCent / 100 * factor;
            const int128 off = net * cents - a[field];
            if (byHand == field && (off < 0 ? -off : off) > cents)
                return std::string(kAmountFields[kNet]) + " shows " + str(net) + " cents, not " + kAmountFields[field] + " / " +
                       std::to_string(factor) + " %";
        }
    }
    const int128 diff = roundHalfAway(a[kDiff], kCent);
    const int128 wantDiff = roundHalfAway(a[kGross19] - a[kGross16], kCent);
    if (!diffStepped && diff != wantDiff)
        return mismatch(kAmountFields[kDiff], diff, wantDiff);
    return {};
}

// Nothing is opened for real when a key reaches the help button.  The launcher tells the
// window that something was, though: a message that nothing could be started would wait for a
// click.
RecordingLauncher launcher;
ReportedErrors reported;
// How often each field reported a change of its text.  Retyping a selected digit with the same
// one leaves the text as it was but is a change all the same, and recalculates the others.
std::array<int, kFieldCount> textChanges;

std::string describe(const Texts& t)
{
    std::string s;
    for (int i = 0; i < kFieldCount; ++i)
        s += std::string(i ? ", " : "") + kAmountFields[i] + " " + fuzzref::escaped(t[i].toStdString());
    return s;
}

// The window as it opens: every amount 0.00, the net amount focused and selected.  One window
// serves all inputs, as making one costs more than most inputs' steps; it is brought back to
// that state (texts, undo history, focus, selection) and made anew where that fails.
TFormSolvarin& openedWindow()
{
    static TFormSolvarin* form = nullptr;  // never destroyed, like the application
    QCoreApplication::processEvents();
    const auto opened = [] {
        for (const char* name : kAmountFields) {
            const auto* ed = form->findChild<TNumEdit*>(name);
            if (ed->text() != "0.00" || ed->isUndoAvailable() || ed->isRedoAvailable())
                return false;
        }
        const auto* net = form->findChild<TNumEdit*>(kAmountFields[kNet]);
        return form->isActiveWindow() && QApplication::focusWidget() == net && net->selectedText() == "0.00";
    };
    if (form) {
        // A change recalculates the others from 0, so every field ends at 0.00; setText also
        // clears the undo history where the text stays.
        for (const char* name : kAmountFields)
            form->findChild<TNumEdit*>(name)->setText("0.00");
        auto* net = form->findChild<TNumEdit*>(kAmountFields[kNet]);
        net->setFocus(Qt::OtherFocusReason);
        net->selectAll();
        if (!opened()) {
            delete form;
            form = nullptr;
        }
    }
    if (!form) {
        form = new TFormSolvarin;
        for (int i = 0; i < kFieldCount; ++i)
            QObject::connect(form->findChild<TNumEdit*>(kAmountFields[i]), &QLineEdit::textChanged, [i] { ++textChanges[i]; });
        form->show();
        form->activateWindow();
        if (!QTest::qWaitForWindowActive(form) || !opened())
            fuzzref::fail("the window did not open as it should");
    }
    reported.errors.clear();
    // What the help button opened is not judged, and must not pile up through a long run.
    launcher.opened.clear();
    return *form;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Bytes in(data, size);
    QApplication::clipboard()->clear();
    TFormSolvarin& form = openedWindow();
    std::array<TNumEdit*, kFieldCount> fields;
    for (int i = 0; i < kFieldCount; ++i)
        fields[i] = form.findChild<TNumEdit*>(kAmountFields[i]);
    const auto shown = [&] {
        Texts t;
        for (int i = 0; i < kFieldCount; ++i)
            t[i] = fields[i]->text();
        return t;
    };
    const auto indexOf = [&](QWidget* w) {
        const auto it = std::find(fields.begin(), fields.end(), w);
        return it == fields.end() ? -1 : static_cast<int>(it - fields.begin());
    };

    int byHand = -1;
    bool stale = false;
    bool diffStepped = false;
    std::string steps;
    while (in.more()) {
        const Texts before = shown();
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
        // The field the step changes by hand: the focused one, which leaving also reformats,
        // or the one under the wheel.
        int target = indexOf(focus);
        const auto sel = target >= 0 ? selectionOf(*fields[target]) : std::pair{0, 0};
        const std::size_t errorsBefore = reported.errors.size();
        const auto changesBefore = textChanges;
        std::optional<QString> typed;
        std::optional<QString> pasted;
        QString step;

        switch (in.next() % 8) {
        case 0: {
            const int to = in.next() % kFieldCount;
            step = QStringLiteral("focus %1").arg(kAmountFields[to]);
            fields[to]->setFocus(Qt::TabFocusReason);
            break;
        }
        case 1:
            typed = typeAscii(focus, kNumberCharacters[in.next() % 14]);
            step = "type " + typed.value_or("");
            break;
        case 2: {
            const char c = static_cast<char>(in.next() % 128);
            typed = typeAscii(focus, c);
            step = QStringLiteral("type \\x%1").arg(static_cast<int>(c), 2, 16, QChar(u'0'));
            break;
        }
        case 3:
            step = pressEditingKey(focus, in.next());
            break;
        case 4:
            pasted = pasteText(in);
            step = "paste " + *pasted;
            QApplication::clipboard()->setText(*pasted);
            if (target >= 0)
                fields[target]->paste();
            break;
        case 5: {
            const std::uint8_t k = in.next();
            const Qt::Key key = k & 1 ? Qt::Key_Up : Qt::Key_Down;
            const Qt::KeyboardModifiers m = k & 2 ? Qt::ShiftModifier : Qt::NoModifier;
            step = QKeySequence(key | m).toString();
            QTest::keyClick(focus, key, m);
            break;
        }
        case 6: {
            const std::uint8_t k = in.next();
            target = k % kFieldCount;
            constexpr int deltas[] = {120, -120, 30, -30};
            const int delta = deltas[k / kFieldCount % 4];
            const int how = k / kFieldCount / 4 % 3;
            const QPointF pos(5, 5);
            QWheelEvent turn(pos, fields[target]->mapToGlobal(pos), QPoint(), QPoint(0, delta),
                             how == 2 ? Qt::LeftButton : Qt::NoButton, how == 1 ? Qt::ShiftModifier : Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            step = QStringLiteral("wheel %1 on %2%3").arg(delta).arg(kAmountFields[target]).arg(how == 1 ? " with Shift" : how == 2 ? " with the left button" : "");
            QApplication::sendEvent(fields[target], &turn);
            break;
        }
        default:
            if (target >= 0) {
                const auto length = before[target].size();
                const int start = in.position(length);
                const int end = in.position(length);
                step = QStringLiteral("select %1..%2").arg(start).arg(end);
                fields[target]->setSelection(start, end - start);
            }
            break;
        }
        const Texts after = shown();
        steps += step.toStdString() + "; ";

        const bool editable = target >= 0 && target != kDiff;
        if (reported.errors.size() > errorsBefore) {
            stale = true;
        } else if (editable && textChanges[target] != changesBefore[target]) {
            byHand = target;
            stale = false;
            diffStepped = false;
        } else if (target == kDiff && textChanges[kDiff] != changesBefore[kDiff]) {
            diffStepped = true;
        }

        const auto report = [&](const std::string& what) {
            fuzzref::fail(what + "\n  after: " + steps + "\n  before the last step: " + describe(before) +
                          "\n  after it: " + describe(after) + "\n  changed by hand: " +
                          (byHand >= 0 ? kAmountFields[byHand] : "none"));
        };
        // A Tab among the typed keys leaves the field, which reformats it.
        const bool focusMoved = QApplication::focusWidget() != focus;
        if (editable && typed && !focusMoved && !typedOrRefused(before[target], sel, *typed, after[target]))
            report("the typed field does not keep what was typed");
        if (editable && pasted && after[target] != replaced(before[target], sel, *pasted))
            report("the pasted field does not keep what was pasted");
        if (!stale)
            if (const std::string broken = brokenPromise(after, byHand, diffStepped); !broken.empty())
                report(broken);
    }
    return 0;
}
