#pragma once

// Names the rows of a parameterised table after their `what` text, so that a failing row
// reads as the case it stands for: letters and digits kept, anything else becomes '_'.
//   INSTANTIATE_TEST_SUITE_P(Suite, Fixture, testing::ValuesIn(rows), qv_testing::RowName{});

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace qv_testing {

inline std::string rowName(std::string_view what)
{
    std::string name;
    for (const char c : what)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct RowName
{
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return rowName(info.param.what);
    }
};

} // namespace qv_testing
