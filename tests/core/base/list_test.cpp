/*
 * Runs one set of behaviour tests over both list implementations, then tests what differs between
 * them. The typed fixture builds lists through PushBack, and the walking helpers copy the contents
 * into a vector through the shared base interface, so a single comparison checks order, values and
 * length. Operations report success as a bool, and the tests check both that result and the
 * contents left behind. The untyped tests at the end cover sorting, front edits and node moves on
 * the linked list, and the refusal of front edits and sorting by the vector list.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/base/linklist.h"
#include "core/base/vectorlist.h"

namespace TS50 {
namespace {

template <typename T>
std::vector<T> Walk(const TQmList<T>& list) {
    return {list.begin(), list.end()};
}

template <typename T>
std::vector<T> WalkBackward(const TQmList<T>& list) {
    // Collected with a plain loop over the reverse positions, so the result is in visiting order:
    // {1, 2, 3} gives {3, 2, 1}.
    std::vector<T> seen;
    for (auto it = list.RBegin(), end = list.REnd(); it != end; ++it) seen.push_back(*it);
    return seen;
}

// testing::Types takes types, not templates, so each implementation is wrapped in a struct whose
// member template the fixture can instantiate for different element types.
struct LinkListKind {
    template <typename T>
    using List = TQmLinkList<T>;
};
struct VectorListKind {
    template <typename T>
    using List = TQmVectorList<T>;
};

// The behaviour both implementations share, run over each.
template <typename Kind>
class QmListTest : public testing::Test {
protected:
    template <typename T>
    using List = typename Kind::template List<T>;

    static List<int> Make(std::initializer_list<int> values) {
        List<int> list;
        // EXPECT rather than ASSERT: a fatal assertion returns void and would not compile in a
        // function that returns a list.
        for (int v : values) EXPECT_TRUE(list.PushBack(v));
        return list;
    }
};

using ListKinds = testing::Types<LinkListKind, VectorListKind>;
TYPED_TEST_SUITE(QmListTest, ListKinds);

TYPED_TEST(QmListTest, EmptyListHasMatchingEnds) {
    typename TestFixture::template List<int> list;
    const TQmList<int>& view = list;
    EXPECT_TRUE(list.Begin() == list.End());
    EXPECT_TRUE(list.RBegin() == list.REnd());
    EXPECT_TRUE(view.Begin() == view.End());
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.Size(), 0);
    EXPECT_TRUE(list.PopBack());  // nothing to pop: unchanged, no harm
    EXPECT_EQ(list.Size(), 0);
}

TYPED_TEST(QmListTest, WalksBothWaysAndReadsEnds) {
    auto list = this->Make({1, 2, 3});
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(WalkBackward<int>(list), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list.Front(), 1);
    EXPECT_EQ(list.Back(), 3);
    // Stepping back from an end position must reach the last element of that direction, so from
    // REnd it is the first element, 1.
    EXPECT_EQ(*--list.End(), 3);
    EXPECT_EQ(*--list.REnd(), 1);
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_EQ(list.Size(), 3);

    list.Front() = 10;
    *++list.Begin() = 20;
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{10, 20, 3}));
}

TYPED_TEST(QmListTest, CopiedIteratorsMoveIndependently) {
    auto list = this->Make({1, 2, 3});
    auto first = list.Begin();
    auto second = first;
    ++second;
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 2);
    EXPECT_FALSE(first == second);
    // Assignment copies the position only: both stand at 2, then advancing first to 3 must leave
    // second at 2.
    first = second;
    EXPECT_TRUE(first == second);
    ++first;
    EXPECT_EQ(*first, 3);
    EXPECT_EQ(*second, 2);
}

TYPED_TEST(QmListTest, InsertsBeforeThePosition) {
    auto list = this->Make({2, 4});
    EXPECT_TRUE(list.Insert(list.End(), 5));
    EXPECT_TRUE(list.Insert(list.Begin(), 1));
    // The new element goes in front of the position, so 3 lands before 4; inserting at End, as
    // above, therefore appends.
    EXPECT_TRUE(list.Insert(list.Find(4), 3));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2, 3, 4, 5}));
}

TYPED_TEST(QmListTest, ErasesAndClears) {
    auto list = this->Make({1, 2, 3, 4});
    EXPECT_TRUE(list.Erase(list.Find(3)));
    EXPECT_TRUE(list.Erase(list.Begin()));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{2, 4}));
    EXPECT_TRUE(list.PopBack());
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{2}));
    EXPECT_TRUE(list.Clear());
    EXPECT_TRUE(list.IsEmpty());
}

TYPED_TEST(QmListTest, RefusesPositionsItCannotErase) {
    auto list = this->Make({1, 2});
    auto other = this->Make({1, 2});
    // Each refusal returns false and must leave both lists as they were. The two lists hold equal
    // values, so only the identity of the list can tell their positions apart.
    EXPECT_FALSE(list.Erase(list.End()));
    EXPECT_FALSE(list.Erase(list.RBegin()));  // reverse positions are not accepted
    EXPECT_FALSE(list.Erase(other.Begin()));
    EXPECT_FALSE(list.Insert(other.Begin(), 9));
    EXPECT_FALSE(list.Begin() == other.Begin());
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(Walk<int>(other), (std::vector<int>{1, 2}));
}

TYPED_TEST(QmListTest, FindsTheFirstEqualElement) {
    auto list = this->Make({5, 7, 5});
    // 5 occurs twice, and the match must be the one at Begin, not the one at the back.
    EXPECT_TRUE(list.Find(5) == list.Begin());
    EXPECT_EQ(*list.Find(7), 7);
    EXPECT_TRUE(list.Find(6) == list.End());
    const TQmList<int>& view = list;
    EXPECT_TRUE(view.Find(6) == view.End());
    EXPECT_EQ(*view.Find(7), 7);
}

TYPED_TEST(QmListTest, AppendsInOrder) {
    auto list = this->Make({1, 2});
    // Appending an empty list counts as success and changes nothing.
    EXPECT_TRUE(list.Append(this->Make({})));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2}));
    EXPECT_TRUE(list.Append(this->Make({3, 4, 5})));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2, 3, 4, 5}));

    // Across implementations, through the interface alone.
    TQmLinkList<int> linked;
    linked.PushBack(6);
    TQmList<int>& target = list;
    EXPECT_TRUE(target.Append(linked));
    EXPECT_EQ(list.Size(), 6);
    EXPECT_EQ(list.Back(), 6);
}

TYPED_TEST(QmListTest, AppendsItselfOnce) {
    auto list = this->Make({1, 2, 3});
    // The source grows while it is being read, so the append must stop after the original three
    // elements; a loop that ran to the current end would never finish.
    EXPECT_TRUE(list.Append(list));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TYPED_TEST(QmListTest, ReleasesSharedElements) {
    auto shared = std::make_shared<int>(1);
    {
        typename TestFixture::template List<std::shared_ptr<int>> list;
        list.PushBack(shared);
        list.PushBack(shared);
        list.Append(list);
        // One reference held here, two from the pushes and two from the self-append make 5. Erase
        // must drop exactly one and Clear the remaining three.
        EXPECT_EQ(shared.use_count(), 5);
        list.Erase(list.Begin());
        EXPECT_EQ(shared.use_count(), 4);
        list.Clear();
        EXPECT_EQ(shared.use_count(), 1);
        // Left in the list on purpose, so that the count returns to 1 only if the destructor
        // releases its elements.
        list.PushBack(shared);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

// What only the linked list does.

struct Sprite {
    int layer;
    int id;
};
// Compares the sprites' layers; without it the order would depend on the pointers rather than on
// what they point to.
struct LayerLess {
    bool operator()(const std::shared_ptr<Sprite>& a, const std::shared_ptr<Sprite>& b) const {
        return a->layer < b->layer;
    }
};

TEST(QmLinkListTest, SortsStablyByTheGivenOrder) {
    TQmLinkList<std::shared_ptr<Sprite>, LayerLess> sprites;
    for (Sprite s : {Sprite{2, 0}, Sprite{1, 1}, Sprite{2, 2}, Sprite{0, 3}})
        sprites.PushBack(std::make_shared<Sprite>(s));
    auto firstOfLayer2 = sprites.Begin();
    EXPECT_TRUE(sprites.Sort());

    std::vector<int> ids;
    for (const auto& s : sprites) ids.push_back(s->id);
    // Layers 0, 1, 2, 2 belong to ids 3, 1, 0, 2. Ids 0 and 2 share layer 2 and keep the order in
    // which they were pushed, which is the stable part.
    EXPECT_EQ(ids, (std::vector<int>{3, 1, 0, 2}));
    // Nodes are relinked, not copied: an old iterator still reads its sprite.
    EXPECT_EQ((*firstOfLayer2)->id, 0);
}

TEST(QmLinkListTest, SortsPointersByAddress) {
    int cells[3] = {};
    TQmLinkList<int*> slots;
    // All three pointers go into one array, so their order is well defined and follows the index.
    for (int* p : {&cells[2], &cells[0], &cells[1]}) slots.PushBack(p);
    EXPECT_TRUE(slots.Sort());
    EXPECT_EQ(Walk<int*>(slots), (std::vector<int*>{&cells[0], &cells[1], &cells[2]}));
}

TEST(QmLinkListTest, EditsAtTheFrontAndKeepsOtherIterators) {
    TQmLinkList<int> list;
    EXPECT_TRUE(list.PushBack(2));
    EXPECT_TRUE(list.PushFront(1));
    EXPECT_TRUE(list.PushBack(3));
    auto last = list.Find(3);
    EXPECT_TRUE(list.Erase(list.Find(2)));
    EXPECT_TRUE(list.PopFront());
    EXPECT_EQ(*last, 3);
    // By now only 3 is left. The iterator taken before the erase and the pop must still be valid
    // as an insert position, which puts 0 in front of it.
    EXPECT_TRUE(list.Insert(last, 0));
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{0, 3}));
    EXPECT_EQ(list.IsVectorList(), 0);
    EXPECT_TRUE(list.PopFront());
    EXPECT_TRUE(list.PopFront());
    EXPECT_TRUE(list.PopFront());  // empty: nothing happens
    EXPECT_TRUE(list.IsEmpty());
}

// Moving relinks the element's node into the other list: iterators at the other elements stay valid,
// and positions of another list or at the end move nothing.
TEST(QmLinkListTest, MovesElementsToTheFrontOfAnotherList) {
    TQmLinkList<int> from, to;
    for (int value : {1, 2, 3}) from.PushBack(value);
    to.PushBack(9);
    auto last = from.Find(3);
    // Each move puts its element at the very front of the target: 2 gives {2, 9}, then 1 gives {1,
    // 2, 9}.
    EXPECT_TRUE(from.MoveToFrontOf(from.Find(2), to));
    EXPECT_TRUE(from.MoveFrontToFrontOf(to));
    EXPECT_EQ(*last, 3);
    EXPECT_EQ(Walk<int>(from), (std::vector<int>{3}));
    EXPECT_EQ(Walk<int>(to), (std::vector<int>{1, 2, 9}));
    // Refused because 9 is in the target, not in the list the call is made on.
    EXPECT_FALSE(from.MoveToFrontOf(to.Find(9), to));
    EXPECT_FALSE(from.MoveToFrontOf(from.End(), to));
    EXPECT_TRUE(from.MoveFrontToFrontOf(to));
    // The move before this one took the last element, so an empty source reports false, unlike
    // PopFront, which returns true on an empty list.
    EXPECT_FALSE(from.MoveFrontToFrontOf(to));
    EXPECT_EQ(Walk<int>(to), (std::vector<int>{3, 1, 2, 9}));
}

TEST(QmVectorListTest, KeepsItsOrder) {
    TQmVectorList<int> list;
    for (int v : {3, 1, 2}) list.PushBack(v);
    // Front edits and sorting are refused with false, and the elements must stay in push order.
    EXPECT_FALSE(list.PushFront(0));
    EXPECT_FALSE(list.PopFront());
    EXPECT_FALSE(list.Sort());
    EXPECT_EQ(Walk<int>(list), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(list.IsVectorList(), 1);
}

}  // namespace
}  // namespace TS50
