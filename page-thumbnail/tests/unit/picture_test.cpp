#include "page-thumbnail/core/picture.h"

#include <gtest/gtest.h>

TEST(Fit, TargetOfATypicalPage) { EXPECT_EQ(kvt::FitTarget({240, 128}, {94, 94}), (kvt::Size{94, 50})); }
