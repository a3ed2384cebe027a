#pragma once

// The name of each instance of a table test is its row's `name`, so that a failure and
// --gtest_filter speak of what the row probes:
//   INSTANTIATE_TEST_SUITE_P(Cases, KeyFilter, testing::ValuesIn(kKeyCases), CaseName());

#include <gtest/gtest.h>

#include <string>

struct CaseName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const
    {
        return info.param.name;
    }
};
