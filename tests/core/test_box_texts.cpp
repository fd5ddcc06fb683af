// The boxes' texts as the user reads them, in the window's boxes and in the programs that print
// them.
#include "core/box_texts.h"

#include <gtest/gtest.h>

TEST(ErrorBox, FullStopRule)
{
    EXPECT_EQ(ErrorBoxText("Cannot set property while connected"),
              "Cannot set property while connected.");
    EXPECT_EQ(ErrorBoxText("Unable to open com port (Error: 2)"),
              "Unable to open com port (Error: 2)");
    EXPECT_EQ(ErrorBoxText("Device gone!"), "Device gone!");
    EXPECT_EQ(ErrorBoxText("Done."), "Done.");
    EXPECT_EQ(ErrorBoxText(""), "");
    EXPECT_EQ(ErrorBoxText("Line 34: \"abc\" is not a valid number"),
              "Line 34: \"abc\" is not a valid number.");
    // "/" (0x2F) is above "." and so gets one; "-" (0x2D) is below.
    EXPECT_EQ(ErrorBoxText("a/"), "a/.");
    EXPECT_EQ(ErrorBoxText("a-"), "a-");
}
