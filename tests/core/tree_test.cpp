#include <gtest/gtest.h>

#include "korvel/tree/tree.h"

TEST(TreePlaceholder, Builds) { korvel::tree::Tree t; EXPECT_EQ(t.root(), korvel::tree::kNoNode); }
