#include "ui/winproc.h"

#include <gtest/gtest.h>

TEST(MainWindowWheel, Placeholder) { EXPECT_EQ(ForwardedWheelDelta(240u << 16, false), 120); }
