#include "core/graphics2d/rect_packer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace TS50 {

namespace {

// Nodes live in one vector and name their children by index, so deep trees (many thin images)
// need neither recursion nor one allocation per node.
constexpr int kNoNode = -1;

struct TRectPackNode {
  TRect rect;
  int first = kNoNode;
  int second = kNoNode;
  TImageInfo* occupant = nullptr;
};

class TRectPackTree {
 public:
  explicit TRectPackTree(const TRect& page) { nodes_.push_back(TRectPackNode{page}); }

  // Places info in the first free node that takes it (depth first, first child before second).
  bool Insert(TImageInfo* info);
  // The occupants in pre-order: a node's, then its first subtree's, then its second's.
  void AppendOccupants(std::vector<TImageInfo*>& out) const;

 private:
  enum class TStep { kFail, kTaken, kDescend };
  // One visit of a leaf or inner node, as the packer's insert does it; kDescend after a split
  // means "continue with the new first child".
  TStep Visit(int node, TImageInfo* info);
  void Split(int node, const TRect& first, const TRect& second);

  std::vector<TRectPackNode> nodes_;
};

void TRectPackTree::Split(int node, const TRect& first, const TRect& second) {
  nodes_.push_back(TRectPackNode{first});
  nodes_.push_back(TRectPackNode{second});
  nodes_[node].first = static_cast<int>(nodes_.size()) - 2;
  nodes_[node].second = static_cast<int>(nodes_.size()) - 1;
}

TRectPackTree::TStep TRectPackTree::Visit(int node, TImageInfo* info) {
  // Sizes compare unsigned, as the packer always has.
  const uint32_t w = static_cast<uint32_t>(info->width);
  const uint32_t h = static_cast<uint32_t>(info->height);
  const TRect r = nodes_[node].rect;
  const uint32_t nw = static_cast<uint32_t>(r.Width());
  const uint32_t nh = static_cast<uint32_t>(r.Height());
  const uint32_t longSide = std::max(w, h);
  const uint32_t shortSide = std::min(w, h);

  if (info->noRotate ? (w > nw || h > nh) : (longSide > nw && longSide > nh)) return TStep::kFail;
  if (nodes_[node].first != kNoNode) return TStep::kDescend;
  if (nodes_[node].occupant) return TStep::kFail;
  if (w == nw && h == nh) {
    nodes_[node].occupant = info;
    info->rect = r;
    return TStep::kTaken;
  }
  const int x0 = r.left, y0 = r.top, x1 = r.right, y1 = r.bottom;
  if (info->noRotate) {
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (nw - w > nh - h)
      Split(node, TRect(x0, y0, x0 + iw, y1), TRect(x0 + iw + 1, y0, x1, y1));
    else
      Split(node, TRect(x0, y0, x1, y0 + ih), TRect(x0, y0 + ih + 1, x1, y1));
    return TStep::kDescend;
  }
  if (w == nh && h == nw) {
    nodes_[node].occupant = info;
    info->rect = r;
    info->rotated = true;
    return TStep::kTaken;
  }
  bool vertical;
  uint32_t v;
  if (nw == longSide) {
    vertical = false;
    v = shortSide;
  } else if (nh == longSide) {
    vertical = true;
    v = shortSide;
  } else {
    v = longSide;
    if (nw > longSide && nw * 6 / 10 < longSide)
      vertical = true;
    else if (nh > longSide && nh * 6 / 10 < longSide)
      vertical = false;
    else
      vertical = nw >= nh;
  }
  const int cut = static_cast<int>(v);
  if (vertical) {
    if (v > nw) return TStep::kFail;
    Split(node, TRect(x0, y0, x0 + cut, y1), TRect(x0 + cut + 1, y0, x1, y1));
  } else {
    if (v > nh) return TStep::kFail;
    Split(node, TRect(x0, y0, x1, y0 + cut), TRect(x0, y0 + cut + 1, x1, y1));
  }
  return TStep::kDescend;
}

bool TRectPackTree::Insert(TImageInfo* info) {
  // A node with children tries both in turn; a node split for this info continues with its first
  // child only (its failure is the node's failure). Pushing the first child last keeps that order.
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int node = stack.back();
    stack.pop_back();
    const bool hadChildren = nodes_[node].first != kNoNode;
    switch (Visit(node, info)) {
      case TStep::kFail:
        break;
      case TStep::kTaken:
        return true;
      case TStep::kDescend:
        if (hadChildren) stack.push_back(nodes_[node].second);
        stack.push_back(nodes_[node].first);
        break;
    }
  }
  return false;
}

void TRectPackTree::AppendOccupants(std::vector<TImageInfo*>& out) const {
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const TRectPackNode& node = nodes_[static_cast<size_t>(stack.back())];
    stack.pop_back();
    if (node.occupant) out.push_back(node.occupant);
    if (node.second != kNoNode) stack.push_back(node.second);
    if (node.first != kNoNode) stack.push_back(node.first);
  }
}

}  // namespace

int PackRectangles(const TRect& pageRect, std::vector<TImageInfo*>& infos) {
  for (TImageInfo* info : infos) {
    info->rect = TRect();
    info->rotated = false;
  }
  std::vector<TImageInfo*> sorted = infos;
  const auto keys = [](const TImageInfo* info) {
    const int w = info->width, h = info->height;
    return info->noRotate ? std::pair(h, w) : std::pair(std::max(w, h), std::min(w, h));
  };
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&keys](const TImageInfo* a, const TImageInfo* b) { return keys(a) < keys(b); });

  TRectPackTree tree(pageRect);
  std::vector<TImageInfo*> unplaced;
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    if (!tree.Insert(*it)) unplaced.push_back(*it);

  infos.clear();
  tree.AppendOccupants(infos);
  const int placed = static_cast<int>(infos.size());
  infos.insert(infos.end(), unplaced.begin(), unplaced.end());
  return placed;
}

TPagePacking PackPage(std::vector<TImageInfo*>& infos, int maxSide, const std::function<bool()>& shouldAbort) {
  constexpr int kMinSide = 32;
  constexpr double kGrowth = 1.0594630943592953;  // 2 to the power 1/12
  uint32_t area = 0;
  int longest = 0;
  for (const TImageInfo* info : infos) {
    area += static_cast<uint32_t>(info->width) * static_cast<uint32_t>(info->height);
    longest = std::max({longest, info->width, info->height});
  }
  const int side = static_cast<int>(std::sqrt(static_cast<double>(area)) + 0.5);
  TPagePacking page;
  // At least 1: sources that failed to load have size 0 and still get places.
  page.width = std::max({longest, side, 1});
  page.height = static_cast<int>(area / static_cast<uint32_t>(page.width));
  if ((page.width & (page.width - 1)) != 0) {
    int power = 2;
    while (power < page.width) power *= 2;
    page.width = power;
    page.height = static_cast<int>(area / static_cast<uint32_t>(page.width));
  }
  if (page.width > maxSide) page.width = page.height = maxSide;
  page.width = std::max(page.width, kMinSide);
  page.height = std::max(page.height, kMinSide);
  for (;;) {
    if (shouldAbort()) {
      page.aborted = true;
      return page;
    }
    page.placed = PackRectangles(TRect(0, 0, page.width, page.height), infos);
    if (page.placed == static_cast<int>(infos.size()) || page.height >= maxSide) return page;
    if (page.width > page.height)
      page.height = std::min(static_cast<int>(page.height * kGrowth + 0.5), maxSide);
    else
      page.width = std::min(static_cast<int>(page.width * kGrowth + 0.5), maxSide);
  }
}

}  // namespace TS50
