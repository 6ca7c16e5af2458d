// The atlas's rectangle packer over sets of sizes: placements never overlap or touch, stay inside the
// page, are turned exactly when their rotated flag says so, and the same input packs the same way.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/graphics2d/rect_packer.h"

namespace TS50 {
namespace {

struct TSize {
  int w, h;
  bool noRotate = false;
};

struct TPacked {
  std::vector<std::unique_ptr<TImageInfo>> owned;
  std::vector<TImageInfo*> order;  // as PackRectangles left it
  int placed = 0;
};

// Infos of the sizes, in their order, not packed yet.
TPacked Unpacked(const std::vector<TSize>& sizes) {
  TPacked result;
  for (const TSize& size : sizes) {
    auto info = std::make_unique<TImageInfo>();
    info->width = size.w;
    info->height = size.h;
    info->noRotate = size.noRotate;
    result.order.push_back(info.get());
    result.owned.push_back(std::move(info));
  }
  return result;
}

TPacked Pack(const TRect& page, const std::vector<TSize>& sizes) {
  TPacked result = Unpacked(sizes);
  result.placed = PackRectangles(page, result.order);
  return result;
}

// Two placements are apart when a gap of at least one pixel separates them along x or y.
bool Apart(const TRect& a, const TRect& b) {
  return a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
}

void ExpectSoundLayout(const TRect& page, const std::vector<TSize>& sizes, const TPacked& packed) {
  ASSERT_EQ(packed.order.size(), sizes.size());
  std::vector<const TImageInfo*> placed(packed.order.begin(), packed.order.begin() + packed.placed);
  for (size_t i = 0; i < placed.size(); ++i) {
    const TImageInfo& info = *placed[i];
    const size_t index = static_cast<size_t>(
        std::find_if(packed.owned.begin(), packed.owned.end(), [&](const auto& o) { return o.get() == &info; }) -
        packed.owned.begin());
    const TSize& size = sizes[index];
    // Inside the page.
    EXPECT_GE(info.rect.left, page.left);
    EXPECT_GE(info.rect.top, page.top);
    EXPECT_LE(info.rect.right, page.right);
    EXPECT_LE(info.rect.bottom, page.bottom);
    // Exactly the turned ones are marked rotated; no-rotate ones never are.
    if (info.rotated) {
      EXPECT_FALSE(size.noRotate) << index;
      EXPECT_EQ(info.rect.Width(), size.h) << index;
      EXPECT_EQ(info.rect.Height(), size.w) << index;
    } else {
      EXPECT_EQ(info.rect.Width(), size.w) << index;
      EXPECT_EQ(info.rect.Height(), size.h) << index;
    }
    // Neither overlapping nor touching another.
    if (info.rect.IsEmpty()) continue;
    for (size_t j = i + 1; j < placed.size(); ++j) {
      if (placed[j]->rect.IsEmpty()) continue;
      EXPECT_TRUE(Apart(info.rect, placed[j]->rect)) << "entries " << i << " and " << j;
    }
  }
  // The unplaced ones are unturned.
  for (size_t i = static_cast<size_t>(packed.placed); i < packed.order.size(); ++i)
    EXPECT_FALSE(packed.order[i]->rotated);
}

std::vector<TSize> Repeat(int count, TSize size) { return std::vector<TSize>(static_cast<size_t>(count), size); }

std::vector<TSize> Mixed(unsigned seed, int count, int largest) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> side(1, largest);
  std::vector<TSize> sizes;
  for (int i = 0; i < count; ++i) sizes.push_back({side(random), side(random), i % 7 == 0});
  return sizes;
}

TEST(RectPackerTest, SizeSetsPackSoundlyAndTheSameWayTwice) {
  std::vector<TSize> thin = Repeat(40, {1, 200});
  for (const TSize& size : Repeat(40, {200, 1})) thin.push_back(size);
  std::vector<TSize> huge = {{1000, 1000}};
  for (const TSize& size : Repeat(12, {50, 70})) huge.push_back(size);
  struct TCase {
    const char* what;
    TRect page;
    std::vector<TSize> sizes;
    int expectedPlaced;  // -1: not fixed, only sound
  };
  const std::vector<TCase> cases = {
      {"all equal", TRect(0, 0, 128, 128), Repeat(20, {16, 16}), 20},
      {"all equal, too many", TRect(0, 0, 64, 64), Repeat(30, {16, 16}), -1},
      {"one huge and small ones", TRect(0, 0, 2048, 2048), huge, 13},
      {"one exactly as large as the page", TRect(0, 0, 256, 128), {{256, 128}, {4, 4}}, 1},
      {"many thin", TRect(0, 0, 512, 512), thin, 80},
      {"rotation needed", TRect(0, 0, 128, 32), {{30, 100}}, 1},
      {"turned exactly into a node", TRect(0, 0, 100, 30), {{30, 100}}, 1},
      {"no-rotate that would need turning", TRect(0, 0, 128, 32), {{30, 100, true}}, 0},
      {"no-rotate fitting upright", TRect(0, 0, 128, 100), {{30, 100, true}}, 1},
      {"zero sizes", TRect(0, 0, 32, 32), {{0, 0}, {0, 5}, {7, 0}, {8, 8}, {0, 0, true}}, 5},
      {"four 64s on 128 by 128", TRect(0, 0, 128, 128), Repeat(4, {64, 64}), 1},
      {"four 64s on 136 by 128", TRect(0, 0, 136, 128), Repeat(4, {64, 64}), 2},
      {"four 64s on 136 by 136", TRect(0, 0, 136, 136), Repeat(4, {64, 64}), 4},
      {"mixed", TRect(0, 0, 512, 512), Mixed(7, 300, 40), -1},
      {"mixed large", TRect(0, 0, 1024, 700), Mixed(11, 120, 300), -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TPacked first = Pack(c.page, c.sizes);
    ExpectSoundLayout(c.page, c.sizes, first);
    if (c.expectedPlaced >= 0) {
      EXPECT_EQ(first.placed, c.expectedPlaced);
    }
    if (c.expectedPlaced != 0) {
      EXPECT_GT(first.placed, 0);
    }

    const TPacked second = Pack(c.page, c.sizes);
    ASSERT_EQ(second.placed, first.placed);
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(second.owned[i]->rect, first.owned[i]->rect) << i;
      EXPECT_EQ(second.owned[i]->rotated, first.owned[i]->rotated) << i;
    }
  }
}

TEST(RectPackerTest, WorkedExamplesLandWhereExpected) {
  // Four 64s on 136 by 136: one-pixel gaps between them.
  TPacked four = Pack(TRect(0, 0, 136, 136), Repeat(4, {64, 64}));
  std::vector<TRect> places;
  for (TImageInfo* info : four.order) places.push_back(info->rect);
  std::sort(places.begin(), places.end(), [](const TRect& a, const TRect& b) {
    return std::pair(a.left, a.top) < std::pair(b.left, b.top);
  });
  EXPECT_EQ(places, (std::vector<TRect>{TRect(0, 0, 64, 64), TRect(0, 65, 64, 129), TRect(65, 0, 129, 64),
                                        TRect(65, 65, 129, 129)}));

  TPacked upright = Pack(TRect(0, 0, 128, 32), {{100, 30}});
  EXPECT_EQ(upright.order[0]->rect, TRect(0, 0, 100, 30));
  EXPECT_FALSE(upright.order[0]->rotated);

  TPacked turned = Pack(TRect(0, 0, 128, 32), {{30, 100}});
  EXPECT_EQ(turned.order[0]->rect, TRect(0, 0, 100, 30));
  EXPECT_TRUE(turned.order[0]->rotated);
  // Packed again where it stands upright: from its own size, not the turn the last pack left.
  ASSERT_EQ(PackRectangles(TRect(0, 0, 32, 128), turned.order), 1);
  EXPECT_EQ(turned.order[0]->rect, TRect(0, 0, 30, 100));
  EXPECT_FALSE(turned.order[0]->rotated);
}

TEST(RectPackerTest, PlacedComeFirstAndEqualSizesKeepTheirOrder) {
  // Largest first; of equal sizes the last given is taken first (a stable sort read from its end), so
  // the layout of equal entries is fixed.
  TPacked packed = Pack(TRect(0, 0, 64, 16), {{16, 16}, {16, 16}, {40, 16}});
  ASSERT_EQ(packed.placed, 2);
  EXPECT_EQ(packed.order[0], packed.owned[2].get());  // the 40 at the root's first child
  EXPECT_EQ(packed.order[0]->rect, TRect(0, 0, 40, 16));
  EXPECT_EQ(packed.order[1], packed.owned[1].get());  // the later 16 got the rest
  EXPECT_EQ(packed.order[1]->rect, TRect(41, 0, 57, 16));
  EXPECT_EQ(packed.order[2], packed.owned[0].get());  // unplaced
}

TEST(RectPackerTest, PagesAreSizedAndGrownAsTheWorkedExamplesSay) {
  struct TCase {
    const char* what;
    std::vector<TSize> sizes;
    int width, height, placed;
  };
  const std::vector<TCase> cases = {
      {"four 64s: 128 by 128, then 136 by 128, then 136 by 136", Repeat(4, {64, 64}), 136, 136, 4},
      {"one 100 by 30", {{100, 30}}, 128, 32, 1},
      {"one 30 by 100, turned", {{30, 100}}, 128, 32, 1},
      {"one 30 by 100 that may not turn: the height grows to 100", {{30, 100, true}}, 128, 100, 1},
      {"only sizes of 0", Repeat(3, {0, 0}), 32, 32, 3},
      {"more than one page holds", Repeat(5, {2048, 1000}), 2048, 2048, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TPacked packed = Unpacked(c.sizes);
    const TPagePacking page = PackPage(packed.order, 2048, [] { return false; });
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.placed, c.placed);
    EXPECT_FALSE(page.aborted);
  }
  TPacked packed = Unpacked(Repeat(4, {64, 64}));
  EXPECT_TRUE(PackPage(packed.order, 2048, [] { return true; }).aborted);
}

// The atlas packs its entries again when a display change made it give up the page the first pack was
// for: the second pack starts from the images' own sizes, unturned, whatever the first left on them.
TEST(RectPackerTest, PackingTheSameEntriesAgainGivesWhatPackingThemOnceGives) {
  const struct {
    const char* what;
    std::vector<TSize> sizes;
  } cases[] = {
      // The 6 by 3 stands upright on the first page tried and turned on the grown one.
      {"turned only on the grown page", {{20, 20}, {12, 12}, {6, 3}}},
      {"mixed, with no-rotate ones", Mixed(7, 300, 40)},
      {"mixed large", Mixed(11, 120, 300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPacked packed = Unpacked(c.sizes);
    const std::vector<TImageInfo*> given = packed.order;
    const TPagePacking first = PackPage(packed.order, 2048, [] { return false; });
    const std::vector<TImageInfo*> firstOrder = packed.order;
    std::vector<std::pair<TRect, bool>> firstPlaces;
    for (const auto& info : packed.owned) firstPlaces.emplace_back(info->rect, info->rotated);

    packed.order = given;
    const TPagePacking second = PackPage(packed.order, 2048, [] { return false; });
    EXPECT_EQ(second.width, first.width);
    EXPECT_EQ(second.height, first.height);
    ASSERT_EQ(second.placed, first.placed);
    EXPECT_EQ(packed.order, firstOrder);
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      EXPECT_EQ(packed.owned[i]->rect, firstPlaces[i].first) << i;
      EXPECT_EQ(packed.owned[i]->rotated, firstPlaces[i].second) << i;
    }
    packed.placed = second.placed;
    ExpectSoundLayout(TRect(0, 0, second.width, second.height), c.sizes, packed);
  }
}

}  // namespace
}  // namespace TS50
