#include "controls/KeyFilter.h"

#include "controls/tests/KeyCases.h"
#include "testing/CaseName.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

// A line edit reduced to what typing does to it, with the rule as its only filter: a
// character the rule takes replaces the selection, or goes in at the caret; backspace
// removes the selection, or the character before the caret.
struct LineModel {
    QString text;
    qsizetype selStart;
    qsizetype selLength;
    int decimals;

    void type(char16_t key)
    {
        const char16_t accepted = kv::acceptedKey(text, selStart, selLength, decimals, key);
        if (accepted == 0)
            return;
        if (accepted == u'\b') {
            if (selLength == 0 && selStart > 0) {
                --selStart;
                selLength = 1;
            }
            text.remove(selStart, selLength);
        } else {
            text.replace(selStart, selLength, QChar(accepted));
            ++selStart;
        }
        selLength = 0;
    }
};

// The rule alone, without a widget or an application object.
class KeyFilterRules : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyFilterRules, TypedText)
{
    const auto& c = GetParam();
    LineModel line{QString::fromUtf8(c.text), c.selStart, c.selLength, c.decimals};
    for (const char* k = c.keys; *k; ++k)
        line.type(static_cast<unsigned char>(*k));
    EXPECT_EQ(line.text.toStdString(), std::string(c.want));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFilterRules, testing::ValuesIn(kKeyCases), CaseName());

} // namespace
