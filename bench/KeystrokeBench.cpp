#include "app/AmountFields.h"
#include "bench/BareForm.h"
#include "controls/Edit2.h"
#include "app/kv.Solvarin.Hf.h"

#include <QTest>

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr auto kTyped = "EdBruttobetrag19";
// Typed in turn, so that every keystroke changes every amount.
const std::array<QString, 2> kEntries = {QStringLiteral("119"), QStringLiteral("238,50")};

using Texts = std::array<QString, kAmountFields.size()>;

bool shown(QWidget& window, benchmark::State& state)
{
    window.show();
    if (QTest::qWaitForWindowExposed(&window))
        return true;
    state.SkipWithError("the window was not exposed");
    return false;
}

// Does at once what the event loop does at its next turn after a change: the posted
// layout requests, then painting what is dirty.  A redundant relayout or repaint is so
// paid inside the iteration that caused it.
void paintNow(QWidget& window)
{
    QCoreApplication::sendPostedEvents();
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &update);
}

// One keystroke in the gross field at 19 %: its change handler recalculates and rewrites
// the five other amounts, and the window repaints.
void keystroke(benchmark::State& state)
{
    TFormSolvarin form;
    if (!shown(form, state))
        return;
    paintNow(form);
    auto* field = form.findChild<TNumEdit*>(kTyped);
    std::size_t turn = 0;
    for (auto _ : state) {
        field->setText(kEntries[turn ^= 1]);
        paintNow(form);
    }
}

// The texts the window shows after each of the two entries.
std::array<Texts, 2> keystrokeTexts()
{
    TFormSolvarin form;
    std::array<Texts, 2> texts;
    for (std::size_t turn = 0; turn < texts.size(); ++turn) {
        form.findChild<TNumEdit*>(kTyped)->setText(kEntries[turn]);
        for (std::size_t i = 0; i < kAmountFields.size(); ++i)
            texts[turn][i] = form.findChild<TNumEdit*>(kAmountFields[i])->text();
    }
    return texts;
}

// The floor of one keystroke: the same six texts written into plain fields, and the repaint.
void sixSetTexts(benchmark::State& state)
{
    const auto texts = keystrokeTexts();
    BareForm form;
    if (!shown(form, state))
        return;
    paintNow(form);
    std::size_t turn = 0;
    for (auto _ : state) {
        const Texts& entry = texts[turn ^= 1];
        for (std::size_t i = 0; i < entry.size(); ++i)
            form.fields[i]->setText(entry[i]);
        paintNow(form);
    }
}

} // namespace

BENCHMARK(keystroke);
BENCHMARK(sixSetTexts);
