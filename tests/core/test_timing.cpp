// The clocks of waits and of the line: deadlines and the time written bytes still need.
#include "core/timing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>

TEST(LineClock, LeftFollowsWhatWasWrittenAndWhen)
{
    using std::chrono::microseconds;
    // What is still on the line comes from what was written and when, whatever the driver's
    // queue count says: a write's line time less the time since it was handed over; a write
    // made while the line is busy queues behind it; a purge of the output empties it.
    TLineClock Line;
    const TLineClock::TTime T0{std::chrono::seconds(100)};
    EXPECT_EQ(Line.Left(T0), microseconds(0));
    Line.Written(microseconds(14584), T0);
    EXPECT_EQ(Line.Left(T0), microseconds(14584));
    EXPECT_EQ(Line.Left(T0 + microseconds(10000)), microseconds(4584));
    EXPECT_EQ(Line.Left(T0 + microseconds(20000)), microseconds(0));
    Line.Written(microseconds(1042), T0 + microseconds(14000)); // mask byte, then its 0x0D
    Line.Written(microseconds(1042), T0 + microseconds(14100));
    EXPECT_EQ(Line.Left(T0 + microseconds(14200)), microseconds(2468));
    Line.Written(microseconds(1042), T0 + microseconds(30000)); // after the line fell idle
    EXPECT_EQ(Line.Left(T0 + microseconds(30000)), microseconds(1042));
    Line.Purged();
    EXPECT_EQ(Line.Left(T0 + microseconds(30000)), microseconds(0));
}

TEST(Deadline, RoundsUpNeverEndsAndHoldsAtTheClocksEnd)
{
    using std::chrono::microseconds;
    const TDeadline::TClock::time_point T0{std::chrono::seconds(100)};
    const TDeadline D = TDeadline::AfterMs(5, T0);
    // A wait of the milliseconds left must reach the deadline, never stop short of it.
    EXPECT_EQ(D.MsLeft(T0 + microseconds(100)), 5);
    EXPECT_EQ(D.MsLeft(T0 + microseconds(4001)), 1);
    EXPECT_FALSE(D.Expired(T0 + microseconds(4999)));
    EXPECT_TRUE(D.Expired(T0 + microseconds(5000)));
    EXPECT_EQ(D.MsLeft(T0 + microseconds(9000)), 0);
    EXPECT_EQ(TDeadline().MsLeft(T0), -1);
    EXPECT_FALSE(TDeadline().Expired(T0));
    EXPECT_EQ(TDeadline().Earlier(D).MsLeft(T0), 5);
    EXPECT_EQ(D.Earlier(TDeadline::AfterMs(2, T0)).MsLeft(T0), 2);
    // The largest timeouts the settings can hold neither wrap around nor overflow a wait.
    const TDeadline Far = TDeadline::AfterMs(UINT64_MAX, T0);
    EXPECT_FALSE(Far.Expired(T0));
    EXPECT_EQ(Far.MsLeft(T0), std::numeric_limits<int>::max());
}
