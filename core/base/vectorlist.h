#pragma once

#include <vector>

#include "core/base/qmlist.h"

namespace TS50 {

// Contiguous list: cheap to walk; elements move on insertion and removal,
// so iterators do not survive a change. It keeps its order: PushFront,
// PopFront and Sort refuse and return false.
template <typename T>
class TQmVectorList final : public TQmContainerList<T, std::vector<T>> {
public:
    bool PushFront(const T&) override { return false; }
    bool PopFront() override { return false; }
    bool Sort() override { return false; }
    int IsVectorList() const override { return 1; }
    // Direct access for callers that walk by index; index must lie in 0..Size()-1.
    T& At(int index) { return this->items_[static_cast<size_t>(index)]; }
    const T& At(int index) const { return this->items_[static_cast<size_t>(index)]; }
};

template <typename T>
using TQmVectorListIter = TStdContainerIter<T, std::vector<T>, false>;
template <typename T>
using TQmVectorListReverseIter = TStdContainerIter<T, std::vector<T>, true>;

}  // namespace TS50
