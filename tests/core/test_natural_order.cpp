// The order of names with numbers in them, as the port list and its walks sort.
#include "core/natural_order.h"
#include "tests/support/qt_print.h"

#include <gtest/gtest.h>

#include <utility>

TEST(NaturalOrder, DigitRunsCompareByValue)
{
    const std::pair<const char*, const char*> Before[] = {
        {"ttyS2", "ttyS10"},     {"ttyS9", "ttyS10"},
        {"ttyACM0", "ttyS0"},    {"ttyS", "ttyS0"},
        {"ttyUSB1", "ttyUSB1a"}, {"a2b9x", "a2b10"} /* the second run decides */,
        {"a01", "a1"},           {"relay-sim", "relay-sim2"},
        {"x007", "x8"},
    };
    for (auto [A, B] : Before) {
        EXPECT_TRUE(NaturalLess(A, B)) << A << " < " << B;
        EXPECT_FALSE(NaturalLess(B, A)) << B << " !< " << A;
    }
    EXPECT_FALSE(NaturalLess("ttyS3", "ttyS3"));
    EXPECT_FALSE(NaturalLess("a2b10", "a2b9"));
}
