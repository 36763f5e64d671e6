/*
 * Checks List and SimpleList from engine/list.h through their public fields and methods. The
 * IntList fixture holds one List<int>, fills it with 0, 10, 20 and on, reads it back by walking
 * next links, and checks that first, last, count and both link directions agree after changes. The
 * tests cover the cursor that First and Next move, the index cache of At, and that AddLast,
 * RemoveFirst and InsertAfterCursor drop that cache. The fixture clears the list when each test
 * ends.
 */
#include "engine/list.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/maths.h"

namespace {

struct IntList : ::testing::Test {
    List<int> list;

    void Fill(int n) {
        // Appends n values i × 10, so the value at index i is i × 10, which the At tests use to
        // check the node found.
        for (int i = 0; i < n; i++) list.AddLast(i * 10);
    }
    std::vector<int> Values() const {
        std::vector<int> values;
        for (ListNode<int>* node = list.first; node; node = node->next) values.push_back(node->data);
        return values;
    }
    // first/last/count and both link directions agree.
    void ExpectConsistent() const {
        // Walks forward, checking each node's prev against the node before it and counting nodes
        // to compare with count.
        int n = 0;
        ListNode<int>* prev = nullptr;
        for (ListNode<int>* node = list.first; node; node = node->next, n++) {
            EXPECT_EQ(node->prev, prev);
            prev = node;
        }
        EXPECT_EQ(list.last, prev);
        EXPECT_EQ(list.count, n);
        EXPECT_EQ(list.first == nullptr, list.last == nullptr);
    }
    // Clears the list after each test, including one stopped by a failed ASSERT.
    ~IntList() override { list.Clear(); }
};

TEST_F(IntList, AddLastAppendsAndWalksWithCursor) {
    Fill(3);
    EXPECT_EQ(Values(), (std::vector<int>{0, 10, 20}));
    ExpectConsistent();
    std::vector<int> walked;
    // First and Next move the list's cursor; once the walk passes the last node the cursor is
    // null.
    for (ListNode<int>* node = list.First(); node; node = list.Next()) walked.push_back(node->data);
    EXPECT_EQ(walked, Values());
    EXPECT_EQ(list.cursor, nullptr);
}

TEST_F(IntList, AddLastBuildsElementsFromFieldValues) {
    List<Vector3> points;
    // AddLast with arguments builds the element from them, here a Vector3 with z 3; with none it
    // gives an empty default element.
    ListNode<Vector3>* node = points.AddLast(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(node->data.z, 3.0f);
    List<List<Vector3>> outlines;
    ListNode<List<Vector3>>* outline = outlines.AddLast();
    EXPECT_EQ(outline->data.count, 0);
    EXPECT_EQ(outline->data.first, nullptr);
    points.Clear();
    outlines.Clear();
}

TEST_F(IntList, AtOnEmptyListAndOutOfRange) {
    EXPECT_EQ(list.At(0), nullptr);
    EXPECT_EQ(list.cachedIndex, -1);
    Fill(4);
    // An index past the end gives the last node and one below zero the first, and neither sets the
    // cache.
    EXPECT_EQ(list.At(4 + 5), list.last);
    EXPECT_EQ(list.At(-3), list.first);
    EXPECT_EQ(list.cachedIndex, -1);
}

TEST_F(IntList, AtPastTheEndKeepsTheCacheTrue) {
    Fill(5);
    EXPECT_EQ(list.At(9)->data, 40);
    // A walk from the reached node, not from the asked index, finds the right node.
    EXPECT_EQ(list.At(3)->data, 30);
    EXPECT_EQ(list.At(8)->data, 40);
    EXPECT_EQ(list.At(1)->data, 10);
}

TEST_F(IntList, AtFollowsTheCacheInEveryOrder) {
    Fill(20);
    // The order mixes forward steps, a jump to the end, a repeat, backward steps and a return to
    // 0; each lookup must leave cachedIndex and cachedNode on the node found.
    const int order[] = {0, 1, 2, 19, 7, 7, 3, 15, 0, 12, 11, 18, 5};
    for (int index : order) {
        ListNode<int>* node = list.At(index);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->data, index * 10);
        EXPECT_EQ(list.cachedIndex, index);
        EXPECT_EQ(list.cachedNode, node);
    }
}

TEST_F(IntList, StructuralChangesDropTheCache) {
    Fill(5);
    list.At(4);
    list.AddLast(50);
    EXPECT_EQ(list.cachedIndex, -1);
    EXPECT_EQ(list.At(list.count - 1)->data, 50);

    list.At(2);
    // After RemoveFirst the list holds 10 to 50, so index 2 holds 30.
    list.RemoveFirst();
    EXPECT_EQ(list.cachedIndex, -1);
    EXPECT_EQ(list.At(2)->data, 30);

    list.First();
    list.Next();
    // First and Next put the cursor on 20, so 15 goes in at index 2 and the cursor moves onto it;
    // the RemoveAtCursor below then removes 15.
    list.InsertAfterCursor(15);
    EXPECT_EQ(list.cachedIndex, -1);
    EXPECT_EQ(list.At(2)->data, 15);

    list.RemoveAtCursor();
    EXPECT_EQ(list.At(2)->data, 30);
    list.RemoveLast();
    // RemoveLast leaves 10 to 40; index 10 is past the end and gives the last node.
    EXPECT_EQ(list.At(10)->data, 40);
    EXPECT_EQ(Values(), (std::vector<int>{10, 20, 30, 40}));
    ExpectConsistent();
}

TEST_F(IntList, InsertAfterCursor) {
    // Null cursor on an empty list, then on a non-empty list: inserts at the front.
    list.InsertAfterCursor(1);
    list.cursor = nullptr;
    list.InsertAfterCursor(0);
    EXPECT_EQ(list.cursor, list.first);
    EXPECT_EQ(list.first->data, 0);
    // After the last node: becomes the new last.
    list.cursor = list.last;
    list.InsertAfterCursor(3);
    EXPECT_EQ(list.last->data, 3);
    list.cursor = list.first->next;
    list.InsertAfterCursor(2);
    EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3}));
    ExpectConsistent();
}

TEST_F(IntList, RemoveOperations) {
    list.RemoveLast();
    list.RemoveFirst();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.RemoveAtCursor(), nullptr);

    list.AddLast(7);
    list.RemoveLast();
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
    list.AddLast(7);
    list.RemoveFirst();
    ExpectConsistent();

    Fill(3);
    list.cursor = list.last;
    // RemoveAtCursor returns the node that followed the removed one, null when the last is
    // removed; the cursor then rests on that node, so the next call removes 10.
    EXPECT_EQ(list.RemoveAtCursor(), nullptr);
    EXPECT_EQ(list.last->data, 10);
    list.First();
    EXPECT_EQ(list.RemoveAtCursor()->data, 10);
    EXPECT_EQ(list.first->data, 10);
    EXPECT_EQ(list.RemoveAtCursor(), nullptr);
    ExpectConsistent();
    EXPECT_EQ(list.count, 0);
}

TEST_F(IntList, ClearEmptiesTheList) {
    Fill(3);
    list.At(2);
    list.Clear();
    ExpectConsistent();
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.cursor, nullptr);
    EXPECT_EQ(list.At(0), nullptr);
}

TEST(SimpleListTest, AddLastKeepsKeysInOrder) {
    SimpleList<int> list;
    // AddLast takes a key and returns the node for the caller to fill; keys stay in insertion
    // order, not sorted.
    for (int key : {5, 3, 9}) list.AddLast(key)->data = key * 2;
    EXPECT_EQ(list.count, 3);
    std::vector<int> keys;
    for (SimpleListNode<int>* node = list.first; node; node = node->next) {
        EXPECT_EQ(node->data, node->key * 2);
        keys.push_back(node->key);
    }
    EXPECT_EQ(keys, (std::vector<int>{5, 3, 9}));
    EXPECT_EQ(list.last->prev->key, 3);
    list.Clear();
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
}

}  // namespace
