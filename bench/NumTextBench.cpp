/*
 * Times kv's conversions between numbers and text against std::to_chars and std::from_chars, which
 * serve as their floor. Both sides of a pair walk the same list, one full pass per iteration, so
 * their times can be divided directly. The random lists are built during static initialisation,
 * outside the timed loops.
 */
#include "tools/NumText.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

namespace {

// Amounts as a person types them: cents up to 99999.99, every fourth one negative, and zero.
const std::vector<double> kTypical = [] {
    // The fixed seed repeats the same amounts on each run, which keeps timings comparable.
    std::mt19937_64 random(19);
    std::uniform_int_distribution<long> cents(0, 9'999'999);
    std::vector<double> v{0.0};
    for (int i = 1; i < 256; ++i)
        v.push_back((i % 4 ? 1 : -1) * static_cast<double>(cents(random)) / 100);
    return v;
}();

// Amounts from 1e15 to 1e20, where the fixed-point text grows to 24 characters.
const std::vector<double> kLarge = [] {
    std::mt19937_64 random(16);
    // Drawing the exponent spreads the amounts evenly over five decades; drawn directly, about
    // nine in ten would exceed 1e19.
    std::uniform_real_distribution<double> exponent(15, 20);
    std::vector<double> v;
    for (int i = 0; i < 256; ++i)
        v.push_back((i % 4 ? 1 : -1) * std::pow(10.0, exponent(random)));
    return v;
}();

void doubToStr(benchmark::State& state, const std::vector<double>* values)
{
    for (auto _ : state)
        for (double x : *values)
            benchmark::DoNotOptimize(kv::doubToStr(2, false, false, x));
    state.SetItemsProcessed(state.iterations() * std::ssize(*values));
}

void toChars(benchmark::State& state, const std::vector<double>* values)
{
    // Holds even the largest double: sign, 309 digits, point and two decimals make 313 characters.
    char text[400];
    for (auto _ : state)
        for (double x : *values) {
            const auto res = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2);
            benchmark::DoNotOptimize(res.ptr);
            // Makes the written text count as read, so the compiler cannot drop the writes.
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * std::ssize(*values));
}

// Each amount as typed (blanks, either mark) and as from_chars needs it.
struct Typed {
    std::string_view typed;
    std::string_view plain;
};
constexpr Typed kTexts[] = {
    {"119", "119"},         {"1.234", "1.234"},       {"-0,5", "-0.5"},
    {" 1 2,5 ", "12.5"},    {"787,50", "787.50"},     {"0", "0"},
    {"99999,99", "99999.99"}, {"-149.63", "-149.63"}, {"3", "3"},
    {"1 000,00", "1000.00"},
};

void strToDoub(benchmark::State& state)
{
    for (auto _ : state)
        for (const Typed& t : kTexts)
            benchmark::DoNotOptimize(kv::strToDoub(t.typed));
    state.SetItemsProcessed(state.iterations() * std::ssize(kTexts));
}

void fromChars(benchmark::State& state)
{
    for (auto _ : state)
        for (const Typed& t : kTexts) {
            double x;
            benchmark::DoNotOptimize(std::from_chars(t.plain.data(), t.plain.data() + t.plain.size(), x));
            benchmark::DoNotOptimize(x);
        }
    state.SetItemsProcessed(state.iterations() * std::ssize(kTexts));
}

} // namespace

// bench/main.cpp looks results up by names such as "doubToStr/typical"; after a rename here alone,
// the pair is reported as not run and its budget goes unchecked.
BENCHMARK_CAPTURE(doubToStr, typical, &kTypical);
BENCHMARK_CAPTURE(toChars, typical, &kTypical);
BENCHMARK_CAPTURE(doubToStr, large, &kLarge);
BENCHMARK_CAPTURE(toChars, large, &kLarge);
BENCHMARK(strToDoub);
BENCHMARK(fromChars);
