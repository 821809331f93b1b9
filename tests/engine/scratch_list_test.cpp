#include "engine/scratch_list.h"

#include <gtest/gtest.h>

namespace {

struct Walk {};

// A walk started from inside another gets a list of its own, and once the
// lists have grown a walk of the same size keeps the same storage.
TEST(ScratchListTest, NestedWalksHaveTheirOwnListsAndKeepTheirStorage) {
  const int* outerData = nullptr;
  const int* innerData = nullptr;
  auto walk = [&](bool again) {
    engine::ScratchList<int, Walk> outer;
    outer->assign({1, 2, 3, 4});
    {
      engine::ScratchList<int, Walk> inner;
      EXPECT_TRUE(inner->empty());
      inner->assign({9, 9});
      EXPECT_NE(inner->data(), outer->data());
      if (again) {
        EXPECT_EQ(inner->data(), innerData);
      }
      innerData = inner->data();
    }
    EXPECT_EQ(*outer, (std::vector<int>{1, 2, 3, 4})) << "the inner walk left the outer list alone";
    if (again) {
      EXPECT_EQ(outer->data(), outerData);
    }
    outerData = outer->data();
  };
  walk(false);
  walk(true);
}

}  // namespace
