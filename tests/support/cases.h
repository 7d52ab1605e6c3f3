// Table-driven tests (TEST_P over a table of cases): every case struct
// has its name as the member `name`.
//
//   INSTANTIATE_TEST_SUITE_P(Lines, ArgsTest, ::testing::ValuesIn(kCases), CaseName());
//   PRINTS_AS_CASE_NAME(ArgsCase)  // beside the struct, in its namespace
//
// CaseName names each instance after its case; PRINTS_AS_CASE_NAME makes
// GoogleTest print the case by its name where a failure reports
// "GetParam() = ...", instead of the struct's raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const
    {
        return std::string(info.param.name);
    }
};

#define PRINTS_AS_CASE_NAME(Case)                                        \
    [[maybe_unused]] inline void PrintTo(const Case &c, std::ostream *os) \
    {                                                                    \
        *os << c.name;                                                   \
    }
