#pragma once

#include "pricelist/PriceList.h"
#include "tools/Vat.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The one table of a conversion's choices: the command line reads and prints it, --help and the
// manual page describe it, and the window's dialog fills its choices from it.  Each front end
// names a choice in its own terms from here: the command line by the option, the dialog by the
// label of its field.
namespace kv::prices {

// The settings of Options a user chooses, one option each, in the order of the table.
enum class Setting {
    PriceColumn,
    NetColumns,
    GrossColumns,
    Amount,
    Pairs,
    RateColumn,
    RateNames,
    Keep,
    Route,
    Endings,
    Rounding,
    Replace,
    NoHeader,
    ChangedOnly,
    CheckOnly,
    Failures,
    Delimiter,
    DecimalMark,
    Encoding,
    HeaderSkip,
    Sheet,
};

// Options that contradict each other: the message says why without naming any front end's words,
// `settings` the settings involved, for the front end to name.
class Conflict : public Error {
public:
    Conflict(const std::string& message, std::vector<Setting> settings) : Error(message), settings(std::move(settings)) {}
    std::vector<Setting> settings;
};

// One value word of a choice: as the command line prints it, the dialog's item for it, and other
// spellings read as the same ("nächst" for "naechst"), separated by blanks.
struct Word {
    std::string_view word;
    std::string_view item;
    std::string_view others = {};
};

struct Option {
    Setting setting;
    // The option's long name without "--": "halten".
    std::string_view name;
    // What its value is called in the help ("NAME|NR"); empty for an option without a value.
    std::string_view placeholder;
    // The help's text for it, one paragraph; the help wraps it.
    std::string_view help;
    // The dialog's label of the field, with its mnemonic: "&Halten:".
    std::string_view label;
    // A choice's words, in the order of the dialog's items; empty for a free value.
    std::span<const Word> words;
    // Whether a second --name adds to the first, instead of standing in its place.
    bool adds = false;
    // Reads `value` into `options`; returns why it cannot (German, naming no option) or nothing.
    // An option without a value is read from "".
    std::optional<std::string> (*read)(std::string_view value, Options& options);
    // The value as the command line writes it back; for an option without a value "" where it is
    // off.  Equal to what Options{} gives where the setting is its default.
    std::string (*write)(const Options& options);
    // A choice's index among its words in `options`, -1 where nothing is chosen (detected).
    int (*index)(const Options& options) = nullptr;
    // Sets a choice to its word at `index` (0 <= index < words.size()).
    void (*choose)(Options& options, int index) = nullptr;
    // For an option given once per value (--spalte A --spalte B): its values in `options`, each
    // as the command line writes it, and the setting emptied before the first is read.
    std::vector<std::string> (*values)(const Options& options) = nullptr;
    void (*clear)(Options& options) = nullptr;
};

// Reads the values given for `option` into `options`, as a front end gives them: an option
// given once per value has its setting emptied first.  Returns the value that cannot be read and
// why, or nothing.
std::optional<std::pair<std::string, std::string>> readValues(const Option& option, const std::vector<std::string>& values,
                                                              Options& options);

// Every option, in the order the help lists them.
std::span<const Option> optionTable();
// The option of `setting`.
const Option& optionFor(Setting setting);

// The label of an option's field as a message names it: "Halten" for "&Halten:".
std::string labelText(const Option& option);

// The most records --kopfzeilen skips before the header.
inline constexpr int kMaxHeaderSkip = 1000;

// Pairs of rates as users write them: "19/16", "5,5/2,1", "19/16,7/5", "19/16;7/5".  The pairs
// are separated by ";" or ","; a rate may carry a decimal comma, and the second rate of a pair
// writes its decimals as the first does: after "5,5/" a comma in "2,1" is the decimal mark, after
// "19/" it is not, so "19/16,7" is neither 19 -> 16,7 % nor a pair cut short, and is refused with
// the spellings that say either ("19/16.7", "19/16,7/…").  Returns the pairs, or why they cannot
// be read (German): a part that is no rate, a pair cut short, a pair of equal rates.
std::variant<std::vector<VatRates>, std::string> readPairs(std::string_view text);

} // namespace kv::prices
