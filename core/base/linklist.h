#pragma once

#include <functional>
#include <list>

#include "core/base/qmlist.h"

namespace TS50 {

// Doubly linked list: insertion and removal never move other elements and
// leave iterators at other elements valid. Sort is stable and relinks nodes
// without copying elements, in the order of Less (the elements' own < by
// default; a sprite list passes its layer order).
template <typename T, typename Less = std::less<T>>
class TQmLinkList final : public TQmContainerList<T, std::list<T>> {
public:
    bool PushFront(const T& value) override {
        this->CheckRoomForOne();
        this->items_.push_front(value);
        return true;
    }
    bool PopFront() override {
        if (!this->items_.empty()) this->items_.pop_front();
        return true;
    }
    bool Sort() override {
        this->items_.sort(Less{});
        return true;
    }
    int IsVectorList() const override { return 0; }

    // Moves the element at a forward iterator of this list to the front of other by relinking its
    // node: nothing is allocated or freed. False for an iterator of another list or at the end.
    bool MoveToFrontOf(const typename TQmList<T>::iterator& position, TQmLinkList& other) {
        const auto* at = dynamic_cast<const typename TQmLinkList::ForwardIter*>(position.Data());
        if (!at || at->Owner() != this || at->GetPosition() == this->items_.end()) return false;
        other.CheckRoomForOne();
        other.items_.splice(other.items_.begin(), this->items_, at->GetPosition());
        return true;
    }
    // The same for the first element; false when the list is empty.
    bool MoveFrontToFrontOf(TQmLinkList& other) {
        if (this->items_.empty()) return false;
        other.CheckRoomForOne();
        other.items_.splice(other.items_.begin(), this->items_, this->items_.begin());
        return true;
    }
};

template <typename T>
using TQmLinkListIter = TStdContainerIter<T, std::list<T>, false>;
template <typename T>
using TQmLinkListReverseIter = TStdContainerIter<T, std::list<T>, true>;

}  // namespace TS50
