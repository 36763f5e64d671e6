#pragma once

#include <concepts>
#include <utility>

// The engine's own doubly linked lists. A head is a plain value: copying it shares the nodes, and
// dropping it frees nothing; the owner calls Clear when it releases the list.

template <class T>
struct ListNode {
    T data;
    ListNode* next;
    ListNode* prev;
};

template <class T, class... Args>
T MakeListElement(Args&&... args) {
    if constexpr (std::constructible_from<T, Args...>) {
        return T(std::forward<Args>(args)...);
    } else {
        return T{std::forward<Args>(args)...};
    }
}

template <class T>
struct List {
    using Node = ListNode<T>;

    Node* first = nullptr;
    Node* last = nullptr;
    Node* cursor = nullptr;
    int count = 0;
    // At's remembered position; every structural change drops it.
    int cachedIndex = -1;
    Node* cachedNode = nullptr;

    // Appends an element built from the given field values (or default-constructed).
    template <class... Args>
    Node* AddLast(Args&&... args) {
        Node* node = new Node{MakeListElement<T>(std::forward<Args>(args)...), nullptr, last};
        if (last) {
            last->next = node;
        } else {
            first = node;
        }
        last = node;
        count++;
        cachedIndex = -1;
        return node;
    }

    // A null cursor inserts at the front; the cursor moves to the new node.
    void InsertAfterCursor(const T& value) {
        Node* node = new Node{value, nullptr, nullptr};
        if (!cursor) {
            node->next = first;
            if (first) {
                first->prev = node;
            } else {
                last = node;
            }
            first = node;
        } else {
            node->prev = cursor;
            node->next = cursor->next;
            if (cursor->next) {
                cursor->next->prev = node;
            } else {
                last = node;
            }
            cursor->next = node;
        }
        cursor = node;
        count++;
        cachedIndex = -1;
    }

    void RemoveLast() {
        cachedIndex = -1;
        if (!last) return;
        Node* node = last;
        last = node->prev;
        if (last) {
            last->next = nullptr;
        } else {
            first = nullptr;
        }
        if (cursor == node) cursor = nullptr;
        delete node;
        count--;
    }

    void RemoveFirst() {
        cachedIndex = -1;
        if (!first) return;
        Node* node = first;
        first = node->next;
        if (first) {
            first->prev = nullptr;
        } else {
            last = nullptr;
        }
        if (cursor == node) cursor = nullptr;
        delete node;
        count--;
    }

    // Removes the cursor's node; returns the following node (null after the last) as the new cursor.
    Node* RemoveAtCursor() {
        cachedIndex = -1;
        if (!first || !cursor) return nullptr;
        Node* node = cursor;
        if (node->prev) {
            node->prev->next = node->next;
        } else {
            first = node->next;
        }
        if (node->next) {
            node->next->prev = node->prev;
        } else {
            last = node->prev;
        }
        cursor = node->next;
        delete node;
        count--;
        return cursor;
    }

    // Leaves the cursor as it was: set it again before using it.
    void Clear() {
        Node* node = first;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        first = last = nullptr;
        count = 0;
        cachedIndex = -1;
        cachedNode = nullptr;
    }

    Node* First() {
        cursor = first;
        return cursor;
    }

    Node* Next() {
        if (cursor) cursor = cursor->next;
        return cursor;
    }

    // The node at index; past the end gives the last node, below 0 the first one (with nothing
    // cached). The cache holds the index of the node actually reached, so a loop over 0, 1, 2 ...
    // costs one step per call.
    Node* At(int index) {
        if (!first) {
            cachedIndex = -1;
            return nullptr;
        }
        if (index < 0) {
            cachedIndex = -1;
            return first;
        }
        if (index >= count) index = count - 1;
        Node* node = first;
        int position = 0;
        if (cachedIndex >= 0 && cachedNode) {
            node = cachedNode;
            position = cachedIndex;
        }
        // Walking from whichever end is nearer reaches the same node.
        if (index < position - index) {
            node = first;
            position = 0;
        }
        if (count - 1 - index < (index > position ? index - position : position - index)) {
            node = last;
            position = count - 1;
        }
        while (position < index) {
            node = node->next;
            position++;
        }
        while (position > index) {
            node = node->prev;
            position--;
        }
        cachedIndex = index;
        cachedNode = node;
        return node;
    }
};

template <class T>
struct SimpleListNode {
    T data;
    int key;
    SimpleListNode* next;
    SimpleListNode* prev;
};

// The smaller list without the index cache; its nodes carry an integer key.
template <class T>
struct SimpleList {
    using Node = SimpleListNode<T>;

    Node* first = nullptr;
    Node* last = nullptr;
    Node* cursor = nullptr;
    int count = 0;

    Node* AddLast(int key) {
        Node* node = new Node{T{}, key, nullptr, last};
        if (last) {
            last->next = node;
        } else {
            first = node;
        }
        last = node;
        count++;
        return node;
    }

    void Clear() {
        Node* node = first;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        first = last = nullptr;
        count = 0;
    }
};
