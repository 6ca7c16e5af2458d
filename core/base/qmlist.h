#pragma once

#include <climits>
#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace TS50 {

// A position in some list, allocated on the heap so that one iterator type
// serves every list implementation.
template <typename T>
class TIteratorData {
public:
    virtual TIteratorData* Clone() const = 0;
    virtual ~TIteratorData() = default;
    virtual T& Get() = 0;
    virtual const T& Get() const = 0;
    virtual void Next() = 0;
    virtual void Prev() = 0;
    // True when both stand at the same position of the same list.
    virtual bool Equals(const TIteratorData& other) const = 0;
};

// Value holder owning one TIteratorData. Copying clones the held object.
// Element is T for a mutable walk, const T for a read-only one.
template <typename T, typename Element>
class TQmListIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = Element*;
    using reference = Element&;

    TQmListIterator() = default;
    explicit TQmListIterator(TIteratorData<T>* data) : data_(data) {}
    TQmListIterator(const TQmListIterator& other) : data_(other.data_ ? other.data_->Clone() : nullptr) {}
    TQmListIterator(TQmListIterator&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
    ~TQmListIterator() { delete data_; }

    TQmListIterator& operator=(const TQmListIterator& other) {
        if (this != &other) {
            delete data_;
            data_ = other.data_ ? other.data_->Clone() : nullptr;
        }
        return *this;
    }
    TQmListIterator& operator=(TQmListIterator&& other) noexcept {
        std::swap(data_, other.data_);
        return *this;
    }

    reference operator*() const { return Get(*data_); }
    pointer operator->() const { return &Get(*data_); }
    TQmListIterator& operator++() {
        data_->Next();
        return *this;
    }
    TQmListIterator& operator--() {
        data_->Prev();
        return *this;
    }
    TQmListIterator operator++(int) {
        TQmListIterator before(*this);
        data_->Next();
        return before;
    }
    TQmListIterator operator--(int) {
        TQmListIterator before(*this);
        data_->Prev();
        return before;
    }
    bool operator==(const TQmListIterator& other) const {
        if (!data_ || !other.data_) return data_ == other.data_;
        return data_->Equals(*other.data_);
    }

    TIteratorData<T>* Data() const { return data_; }

private:
    static reference Get(TIteratorData<T>& data) {
        if constexpr (std::is_const_v<Element>)
            return std::as_const(data).Get();
        else
            return data.Get();
    }

    TIteratorData<T>* data_ = nullptr;
};

// The list interface handed across class boundaries; callers never learn
// which storage is behind it. Mutators return false where an
// implementation does not support the operation.
template <typename T>
class TQmList {
public:
    using iterator = TQmListIterator<T, T>;
    using const_iterator = TQmListIterator<T, const T>;

    // Front and Back need a non-empty list.
    T& Front() { return *Begin(); }
    const T& Front() const { return *Begin(); }
    T& Back() { return *--End(); }
    const T& Back() const { return *--End(); }

    virtual iterator Begin() = 0;
    virtual const_iterator Begin() const = 0;
    virtual iterator End() = 0;
    virtual const_iterator End() const = 0;
    // Reverse iterators walk from the last element to the first with ++.
    virtual iterator RBegin() = 0;
    virtual const_iterator RBegin() const = 0;
    virtual iterator REnd() = 0;
    virtual const_iterator REnd() const = 0;

    // Inserts before the element the forward iterator stands on (End appends).
    virtual bool Insert(const iterator& position, const T& value) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool PushBack(const T& value) = 0;
    virtual bool PushFront(const T& value) = 0;
    virtual bool PopBack() = 0;
    virtual bool PopFront() = 0;
    // Removes the element at a forward iterator; that iterator must not be
    // used afterwards.
    virtual bool Erase(const iterator& position) = 0;
    virtual bool Clear() = 0;
    virtual bool Sort() = 0;

    // Pushes copies of all of other's elements to the back, in order; false
    // when a PushBack fails.
    virtual bool Append(const TQmList& other) {
        if (&other != this) return PushAllBack(other);
        // Walking our own elements while adding to them would never end.
        std::vector<T> snapshot(other.begin(), other.end());
        return PushAllBack(snapshot);
    }

    virtual int Size() const = 0;
    virtual int IsVectorList() const = 0;
    virtual ~TQmList() = default;

    // The first element equal to value, or End.
    iterator Find(const T& value) { return FindIn(*this, value); }
    const_iterator Find(const T& value) const { return FindIn(*this, value); }

    // Range-for support.
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }

private:
    template <typename List>
    static auto FindIn(List& list, const T& value) {
        auto it = list.Begin();
        for (const auto end = list.End(); it != end; ++it)
            if (*it == value) break;
        return it;
    }

    template <typename Range>
    bool PushAllBack(const Range& range) {
        for (const T& value : range)
            if (!PushBack(value)) return false;
        return true;
    }
};

// Position in a standard container. A reverse one stands one place after
// the element it denotes, so that the position before the first element
// needs no special value.
template <typename T, typename Container, bool kReverse>
class TStdContainerIter final : public TIteratorData<T> {
public:
    using Position = typename Container::iterator;

    TStdContainerIter(const void* owner, Position position) : owner_(owner), position_(position) {}

    TIteratorData<T>* Clone() const override { return new TStdContainerIter(*this); }
    T& Get() override { return kReverse ? *std::prev(position_) : *position_; }
    const T& Get() const override { return kReverse ? *std::prev(position_) : *position_; }
    void Next() override { kReverse ? --position_ : ++position_; }
    void Prev() override { kReverse ? ++position_ : --position_; }
    bool Equals(const TIteratorData<T>& other) const override {
        // The class is final: comparing exact types is the cast's answer without its search, which
        // showed in every loop's end test.
        if (typeid(other) != typeid(*this)) return false;
        const auto& same = static_cast<const TStdContainerIter&>(other);
        return same.owner_ == owner_ && same.position_ == position_;
    }

    const void* Owner() const { return owner_; }
    Position GetPosition() const { return position_; }

private:
    const void* owner_;
    Position position_;
};

// What the linked and the vector list share: storage in a standard
// container, its iterators, and every operation both do alike.
template <typename T, typename Container>
class TQmContainerList : public TQmList<T> {
public:
    using typename TQmList<T>::iterator;
    using typename TQmList<T>::const_iterator;

    iterator Begin() override { return iterator(NewForward(items_.begin())); }
    const_iterator Begin() const override { return const_iterator(Self().NewForward(Self().items_.begin())); }
    iterator End() override { return iterator(NewForward(items_.end())); }
    const_iterator End() const override { return const_iterator(Self().NewForward(Self().items_.end())); }
    iterator RBegin() override { return iterator(NewReverse(items_.end())); }
    const_iterator RBegin() const override { return const_iterator(Self().NewReverse(Self().items_.end())); }
    iterator REnd() override { return iterator(NewReverse(items_.begin())); }
    const_iterator REnd() const override { return const_iterator(Self().NewReverse(Self().items_.begin())); }

    bool Insert(const iterator& position, const T& value) override {
        const ForwardIter* at = OwnForward(position);
        if (!at) return false;
        CheckRoomForOne();
        items_.insert(at->GetPosition(), value);
        return true;
    }
    bool IsEmpty() const override { return items_.empty(); }
    bool PushBack(const T& value) override {
        CheckRoomForOne();
        items_.push_back(value);
        return true;
    }
    bool PopBack() override {
        if (!items_.empty()) items_.pop_back();
        return true;
    }
    bool Erase(const iterator& position) override {
        const ForwardIter* at = OwnForward(position);
        if (!at || at->GetPosition() == items_.end()) return false;
        items_.erase(at->GetPosition());
        return true;
    }
    bool Clear() override {
        items_.clear();
        return true;
    }
    int Size() const override { return static_cast<int>(items_.size()); }

protected:
    using ForwardIter = TStdContainerIter<T, Container, false>;
    using ReverseIter = TStdContainerIter<T, Container, true>;

    // Size is an int, so no list may hold more.
    static constexpr std::size_t kMaxCount = INT_MAX;

    void CheckRoomForOne() const {
        if (items_.size() >= kMaxCount) {
            throw std::length_error(std::is_same_v<Container, std::vector<T>> ? "vector<T> too long"
                                                                              : "list<T> too long");
        }
    }

    Container items_;

private:
    // Positions hold mutable container iterators; a const_iterator only
    // ever hands out const elements.
    TQmContainerList& Self() const { return const_cast<TQmContainerList&>(*this); }
    TIteratorData<T>* NewForward(typename Container::iterator at) { return new ForwardIter(this, at); }
    TIteratorData<T>* NewReverse(typename Container::iterator at) { return new ReverseIter(this, at); }

    // The forward position of this list the holder stands on, or null for a
    // reverse iterator or one of another list.
    const ForwardIter* OwnForward(const iterator& position) const {
        auto* at = dynamic_cast<const ForwardIter*>(position.Data());
        return at && at->Owner() == this ? at : nullptr;
    }
};

}  // namespace TS50
