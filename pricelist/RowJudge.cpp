/*
 * Turns one row's cells into a verdict and converted amounts. placeColumns() first fixes which
 * column carries which price; a RowJudge built on those places is then run row after row. judge()
 * reads the prices, finds the rate pair and converts, stopping at the first step that fails or
 * skips the row. The cells as read stay in fRead, indexed by slot, and the form of the rate cell
 * in fRateByName, fRateNumber and fRateFraction. newAmount(), newCell() and newRateCell() draw on
 * that state, so they must be called before the next row is judged.
 */
#include "pricelist/RowJudge.h"

#include "pricelist/SheetXml.h"

#include <algorithm>
#include <climits>

namespace kv::prices {

namespace {

// A rate stored as a number: 19 for 19 %, or 0.19 where the cell shows it with a percent format.
struct NumericRate {
    VatRate rate;
    // Kept so that newRateCell() can write the new rate in the same form as the old one.
    bool fraction;
};
std::optional<NumericRate> numericRate(std::string_view value)
{
    const auto percent = sheet::scaledDecimal(value, 2);
    if (!percent)
        return {};
    // At two decimals 19 gives 1900 and 0.19 gives 19, so anything strictly between 0 and 100 is a
    // share of one. A stored 1 gives exactly 100 and stays 1 %, and 0 stays 0 %.
    const bool fraction = *percent > 0 && *percent < 100;
    // A share is read again at four decimals, which multiplies it by 100: 0.19 becomes 1900
    // hundredths, the same as a stored 19.
    const auto hundredths = fraction ? sheet::scaledDecimal(value, 4) : percent;
    // The clamp keeps the narrowing to int from wrapping a huge value into a plausible rate; every
    // negative value arrives as -1.
    const auto rate = VatRate::fromHundredths(static_cast<int>(std::clamp<std::int64_t>(*hundredths, -1, INT_MAX)));
    if (!rate)
        return {};
    return NumericRate{*rate, fraction};
}

// A rate cell's rate: a text read as a rate cell is, a stored number as numericRate() reads it.
std::optional<NumericRate> rateOf(const CellRead& cell)
{
    if (cell.number)
        return numericRate(cell.text);
    const auto rate = readRate(cell.text);
    return rate ? std::optional(NumericRate{*rate, false}) : std::nullopt;
}

// A rate as a stored number: 16 -> "16", or as a fraction "0.16".
std::string rateNumber(VatRate rate, bool fraction)
{
    if (!fraction)
        return rate.text();
    // Adding 10000 and dropping the leading 1 keeps the zeros in front: 700 becomes "10700", then
    // "0700", and without its trailing zeros "07", which gives "0.07".
    std::string digits = std::to_string(rate.hundredths() + 10000).substr(1);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return "0." + digits;
}

// A stored number as a price: at the decimals its cell shows, at least cents (1.789 shown as
// 1,789 is read at three places), or at its own where the cell shows it as it is.  A value with
// more decimals than its cell shows (1.789 shown as 1,79) is no price: which of them the list
// means, its author must say.  Empty where the value is no number or too large.
std::optional<Price> storedPrice(std::string_view value, int shown, std::string& why)
{
    const auto stored = sheet::storedDecimals(value);
    if (!stored)
        return std::nullopt;
    // Must come before the decimals are worked out: kShownAsDate is -2, which std::max would lift
    // to 2, and a date's serial number would pass as a price.
    if (shown == kShownAsDate) {
        why = "die Zelle zeigt ein Datum oder eine Uhrzeit";
        return std::nullopt;
    }
    // 9.9 in a cell that shows it as stored is read at two places as 990 units; 12.5 in a cell
    // showing none is also read at two, as 1250, and not refused.
    const int decimals = std::max(2, shown == kShownAsStored ? *stored : shown);
    if (*stored > decimals || decimals > kMaxDecimals) {
        // The first message can name `shown` as a count because a cell shown as stored never gets
        // there: its decimals are at least *stored.
        why = *stored > decimals ? "die Zelle zeigt " + std::to_string(shown) + " Nachkommastellen, ihr Wert hat " + std::to_string(*stored)
                                 : "mehr als " + std::to_string(kMaxDecimals) + " Nachkommastellen";
        return std::nullopt;
    }
    const auto units = sheet::scaledDecimal(value, decimals);
    // `why` stays empty here, so readPrices() reports the cell's text without a reason of this
    // function's own.
    if (!units || std::abs(*units) > kMaxUnits)
        return std::nullopt;
    return Price{*units, decimals, {}};
}

std::string formulaIn(const RowCells& cells, std::size_t index)
{
    return "Zelle " + cells.place(index) + " enthält eine Formel";
}

} // namespace

// An empty rateIndex equals no index, so this also works while placeColumns() is still filling the
// places.
bool ColumnPlaces::taken(std::size_t index) const
{
    return rateIndex == index ||
           std::any_of(converted.begin(), converted.end(), [index](const Converted& c) { return c.index == index; });
}

ColumnPlaces placeColumns(const Options& options, const std::function<std::size_t(const Column&)>& indexOf,
                          const std::function<std::string(std::size_t)>& twice)
{
    ColumnPlaces p;
    // Checks against the columns placed so far, before the new one is added; that is how a column
    // chosen twice is caught, whichever two roles it was given.
    const auto take = [&](const Column& column) {
        const std::size_t index = indexOf(column);
        if (p.taken(index))
            throw Error(twice(index));
        return index;
    };
    // Numbers the prices, not the columns: one price column and one net and gross pair get the
    // prices 0, 1, 1 but the slots 0, 1, 2. convertPrices() recognises a pair by the shared number
    // and fills RowResult::prices in this order.
    std::size_t price = 0;
    for (const Column& column : options.priceColumns)
        p.converted.push_back({take(column), price++, options.rule.column});
    for (std::size_t i = 0; i < options.netColumns.size() && i < options.grossColumns.size(); ++i, ++price) {
        p.converted.push_back({take(options.netColumns[i]), price, AmountKind::Net});
        p.converted.push_back({take(options.grossColumns[i]), price, AmountKind::Gross});
    }
    if (options.rateColumn)
        p.rateIndex = take(*options.rateColumn);
    // The slots must be set before the copy to byPlace, whose sorted entries still need them to
    // find their cell in fRead.
    for (std::size_t i = 0; i < p.converted.size(); ++i)
        p.converted[i].slot = i;
    p.byPlace = p.converted;
    std::sort(p.byPlace.begin(), p.byPlace.end(), [](const Converted& x, const Converted& y) { return x.index < y.index; });
    p.fiveColumns = options.priceColumns.size() == 1 && options.netColumns.empty();
    return p;
}

RowJudge::RowJudge(const Options& options, const std::vector<Converted>& converted, std::optional<std::size_t> rateIndex,
                   std::optional<std::size_t> unusedRateIndex, std::optional<char> mark)
    : fOptions(options), fConverted(converted), fRateIndex(rateIndex), fUnusedRateIndex(unusedRateIndex), fMark(mark),
      fRateMark(mark.value_or(options.decimalMark.value_or(','))), fRead(converted.size())
{
    // Kept in the order of rateNames, as pairOf() uses a label's position to look up its rate.
    for (const RateName& name : options.rateNames)
        fRateLabels.push_back(nameKey(name.label));
}

std::optional<std::size_t> RowJudge::judge(RowCells& cells, RowResult& result)
{
    std::optional<std::size_t> pair;
    // The optional is tested, not the index in it, so pair 0 counts as found.
    if (readPrices(cells, result) && (pair = pairOf(cells, result))) {
        // convertPrices() reads result.rates, so the pair is entered before it runs. Without a
        // rate column this is also where the old rate comes from.
        result.rates = fOptions.pairs[*pair];
        result.oldRate = result.rates.first;
        if (!convertPrices(result))
            pair.reset();
    }
    // Only rows that were converted are compared. A cell that gives no rate is passed over, and
    // rate names are not looked up here.
    if (pair && fUnusedRateIndex) {
        const auto rate = rateOf(cells.at(*fUnusedRateIndex));
        if (rate && rate->rate != result.rates.first && fDisagreeing++ == 0)
            fFirstDisagreeing = result.line;
    }
    return pair;
}

char RowJudge::markOf(std::string_view text) const
{
    if (fMark)
        return *fMark;
    return fOptions.decimalMark.value_or(markEvidence(text) == MarkEvidence::Point ? '.' : ',');
}

// Returns true where at least one price was read and none failed. It stops at the first failure,
// so the slots after it still hold the previous row's cells; fRead is meaningful as a whole only
// for a row that got through.
bool RowJudge::readPrices(RowCells& cells, RowResult& result)
{
    bool any = false;
    for (std::size_t i = 0; i < fConverted.size(); ++i) {
        const CellRead cell = cells.at(fConverted[i].index);
        Cell& read = fRead[i];
        // fRead is reused for every row, so a blank cell would otherwise keep the price of the row
        // before. Its number and mark are not reset and mean something only where there is a
        // price.
        read.price.reset();
        if (cell.formula) {
            result.outcome = RowResult::Outcome::Failed;
            result.reason = Reason::UnreadablePrice;
            result.detail = formulaIn(cells, fConverted[i].index);
            return false;
        }
        if (isBlank(cell.text))
            continue;
        any = true;
        read.number = cell.number;
        std::string why;
        if (cell.number) {
            read.price = storedPrice(cell.text, cell.shownDecimals, why);
        } else {
            // The mark is kept with the cell because newCell() writes the new price with it.
            read.mark = markOf(cell.text);
            read.price = readPrice(cell.text, read.mark);
        }
        if (!read.price) {
            result.outcome = RowResult::Outcome::Failed;
            result.reason = Reason::UnreadablePrice;
            result.cell = cell.text;
            if (!why.empty())
                result.detail = "Zelle " + cells.place(fConverted[i].index) + ": " + why;
            // A stray byte in a UTF-8 list reads as no character at all.
            else if (!isUtf8(cell.text))
                result.detail = "ein Zeichen ist kein UTF-8; ist die Datei in Windows-1252? Dann die Kodierung angeben";
            return false;
        }
    }
    if (!any) {
        result.outcome = RowResult::Outcome::Skipped;
        result.reason = Reason::BlankPrice;
    }
    return any;
}

std::optional<std::size_t> RowJudge::pairOf(RowCells& cells, RowResult& result)
{
    fRateByName = false;
    // Without a rate column every row is converted by the first pair.
    if (!fRateIndex)
        return 0;
    const CellRead cell = cells.at(*fRateIndex);
    if (cell.formula) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = Reason::UnreadableRate;
        result.detail = formulaIn(cells, *fRateIndex);
        return std::nullopt;
    }
    std::optional<VatRate> rate;
    // Names are tried before the cell is read as a rate, so a name wins over a reading as a
    // number. fRateNumber and fRateFraction are then left from an earlier row, which is why
    // rateByName() must be asked before newRateCell() is used.
    if (!fRateLabels.empty()) {
        const std::string key = nameKey(cell.text);
        const auto label = std::find(fRateLabels.begin(), fRateLabels.end(), key);
        if (label != fRateLabels.end()) {
            rate = fOptions.rateNames[static_cast<std::size_t>(label - fRateLabels.begin())].rate;
            fRateByName = true;
        }
    }
    if (!rate && isBlank(cell.text)) {
        result.outcome = RowResult::Outcome::Skipped;
        result.reason = Reason::BlankRate;
        return std::nullopt;
    }
    if (!rate) {
        const auto stored = rateOf(cell);
        fRateNumber = cell.number;
        fRateFraction = stored && stored->fraction;
        if (stored)
            rate = stored->rate;
    }
    if (!rate) {
        result.outcome = RowResult::Outcome::Failed;
        result.reason = Reason::UnreadableRate;
        result.cell = cell.text;
        return std::nullopt;
    }
    // Set before the pair is looked up, so that a row skipped for another rate still reports which
    // rate it has.
    result.oldRate = *rate;
    const auto& pairs = fOptions.pairs;
    const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const VatRates& p) { return p.first == *rate; });
    if (found == pairs.end()) {
        result.outcome = RowResult::Outcome::Skipped;
        result.reason = Reason::OtherRate;
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - pairs.begin());
}

// Adds one entry per price, an empty one for a blank price, so that result.prices can be indexed
// by Converted::price.
bool RowJudge::convertPrices(RowResult& result)
{
    result.prices.clear();
    for (std::size_t i = 0; i < fConverted.size(); ++i) {
        // Showing a net amount is not enough, as plain price columns may be net too; only the
        // gross column of a pair has the same price number as the column before it.
        const bool pair = fConverted[i].shows == AmountKind::Net && i + 1 < fConverted.size() &&
                          fConverted[i + 1].price == fConverted[i].price;
        if (!pair) {
            const std::optional<Price>& price = fRead[i].price;
            result.prices.push_back(price ? std::optional(convert(price->units, price->decimals, result.rates, fOptions.rule))
                                          : std::nullopt);
            continue;
        }
        // A net and a gross column of one price: both at the finer of their places.
        const Cell& netCell = fRead[i];
        const std::optional<Price>& net = netCell.price;
        // The increment steps over the gross column, which is dealt with here together with its
        // net.
        const std::optional<Price>& gross = fRead[++i].price;
        if (!net && !gross) {
            result.prices.emplace_back();
            continue;
        }
        if (!net || !gross) {
            result.outcome = RowResult::Outcome::Failed;
            result.reason = Reason::NetGrossMismatch;
            result.detail = net ? "Brutto leer" : "Netto leer";
            return false;
        }
        // With a net of 9.99 and a gross of 11.888 both are compared at three places, as 9990 and
        // 11888.
        const int decimals = std::max(net->decimals, gross->decimals);
        const auto scaled = [&](const Price& p) {
            std::int64_t units = p.units;
            for (int d = p.decimals; d < decimals; ++d)
                units *= 10;
            return units;
        };
        const std::int64_t n = scaled(*net);
        const std::int64_t g = scaled(*gross);
        // More than a cent apart from the net at the old rate: the two are no net and gross of
        // one price, and converting either would be a guess.
        std::int64_t cent = 1;
        // One cent in units of the common decimals: 1 at two places, 10 at three, 100 at four. The
        // check below accepts exactly one cent of difference: where 1190 is expected, 1189 and
        // 1191 pass and 1192 fails.
        for (int d = 2; d < decimals; ++d)
            cent *= 10;
        const std::int64_t expected = n + vatCents(n, result.rates.first);
        if (std::abs(g - expected) > cent) {
            // A stored number has no mark of its own, so its message uses the one for rates.
            const char mark = netCell.number ? fRateMark : netCell.mark;
            result.outcome = RowResult::Outcome::Failed;
            result.reason = Reason::NetGrossMismatch;
            std::string expectedText;
            appendAmount(expectedText, expected, decimals, mark);
            result.detail = "zum Netto gehört bei " + rateText(result.rates.first, mark) + " % der Bruttopreis " + expectedText;
            fScratch.clear();
            appendAmount(fScratch, g, decimals, mark);
            result.cell = fScratch;
            return false;
        }
        Rule rule = fOptions.rule;
        rule.column = fOptions.rule.keep == Keep::Net ? AmountKind::Net : AmountKind::Gross;
        Prices p = convert(rule.column == AmountKind::Net ? n : g, decimals, result.rates, rule);
        // The gross in the list may be a cent off the computed one, so the old gross and the
        // difference are taken from the list: with 1191 read and a new gross of 1160 the
        // difference is -31.
        p.oldGross = g;
        p.difference = p.newGross - g;
        result.prices.push_back(p);
    }
    return true;
}

// Expects a row whose price was converted, as the entry in row.prices is used without a test.
std::pair<std::int64_t, int> RowJudge::newAmount(const RowResult& row, const Converted& c) const
{
    const Prices& p = *row.prices[c.price];
    std::int64_t units = c.shows == AmountKind::Gross ? p.newGross : p.net;
    const std::optional<Price>& read = fRead[c.slot].price;
    if (!read || read->decimals >= p.decimals)
        return {units, p.decimals};
    // A cell with fewer places than the other of its pair: rounded to its own.
    Int128 divisor = 1;
    // With a net at four places and a gross at two, a new gross of 115999 is divided by 100 and
    // written as 1160 at two places.
    for (int d = read->decimals; d < p.decimals; ++d)
        divisor *= 10;
    return {roundedQuotient(units, divisor), read->decimals};
}

std::string RowJudge::newCell(const RowResult& row, const Converted& c) const
{
    const auto [units, decimals] = newAmount(row, c);
    const Cell& cell = fRead[c.slot];
    // A text is rebuilt from the price as it was read, which carries its form; a stored number
    // takes a point whatever mark the list uses.
    if (!cell.number)
        return priceText(*cell.price, units, cell.mark);
    std::string text;
    appendAmount(text, units, decimals, '.');
    return text;
}

std::string RowJudge::newRateCell(std::string_view cell, VatRate rate) const
{
    return fRateNumber ? rateNumber(rate, fRateFraction) : rewriteRate(cell, rate, fRateMark);
}

void RowJudge::unusedRateWarning(std::string_view column, Report& report) const
{
    std::string warning = "Die Spalte " + inQuotes(column) + " nennt wohl die Sätze der Zeilen, ist aber nicht als Satzspalte gewählt";
    // The warning is given even where no row disagrees; only a disagreement marks the report as
    // doubtful and adds the count and the first line.
    if (fDisagreeing > 0) {
        report.doubtful = true;
        warning += ": in " + counted(fDisagreeing, "Zeile", "Zeilen") + " (die erste: Zeile " + std::to_string(fFirstDisagreeing) +
                   ") steht dort ein anderer Satz als der, von dem umgerechnet wurde";
    }
    report.warnings.push_back(warning + ".");
}

} // namespace kv::prices
