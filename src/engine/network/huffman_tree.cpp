/*
 * Grows the adaptive tree by one byte at a time. A new byte splits the NYT node, while a known one
 * has its leaf incremented. An increment first moves the node to the end of its block of equal
 * weight, then raises the weight and goes on with the parent up to the root.
 */
#include "engine/network/huffman_tree.h"

#include <utility>

huff_t::huff_t() {
    for (node_t*& slot : slots_)
        freeSlots_[freeSlotCount_++] = &slot;
    root_ = leaves_[NYT] = &nodes_[nodeCount_++];
    root_->symbol = NYT;
}

void Huff_addRef(huff_t& tree, uint8_t byte) {
    using node_t = huff_t::node_t;
    if (tree.leaves_[byte])
        return tree.Increment(*tree.leaves_[byte]);

    // A new fork takes the NYT node's place, with that node on its left and the new leaf on its right.
    node_t& nyt = *tree.leaves_[huff_t::NYT];
    // Both nodes go directly after NYT, the fork first, so the list runs NYT, leaf, fork. They
    // start with weight 1, which already counts this byte, so the increment begins at the fork's
    // parent.
    node_t& fork = tree.InsertAfterNyt(huff_t::INTERNAL);
    node_t& leaf = tree.InsertAfterNyt(byte);
    // LinkTo looks at the parent of the NYT node, so this must come before that parent is changed.
    tree.LinkTo(nyt) = &fork;
    fork.parent = nyt.parent;
    fork.left = &nyt;
    fork.right = tree.leaves_[byte] = &leaf;
    nyt.parent = leaf.parent = &fork;
    if (fork.parent)
        tree.Increment(*fork.parent);
}

huff_t::node_t*& huff_t::LinkTo(node_t& node) {
    if (!node.parent)
        return root_;
    return node.parent->left == &node ? node.parent->left : node.parent->right;
}

void huff_t::SwapInTree(node_t& a, node_t& b) {
    // One after the other on purpose: for a left child and its right sibling the two steps cancel.
    LinkTo(a) = &b;
    LinkTo(b) = &a;
    std::swap(a.parent, b.parent);
}

void huff_t::SwapInList(node_t& a, node_t& b) {
    std::swap(a.next, b.next);
    std::swap(a.prev, b.prev);
    // When the two are neighbours, the swap leaves a node pointing at itself. Its next is mended
    // here and its prev by the first loop, which therefore has to run before the second.
    if (a.next == &a)
        a.next = &b;
    if (b.next == &b)
        b.next = &a;
    for (node_t* node : {&a, &b}) {
        if (node->next)
            node->next->prev = node;
    }
    for (node_t* node : {&a, &b}) {
        if (node->prev)
            node->prev->next = node;
    }
}

huff_t::node_t& huff_t::InsertAfterNyt(int symbol) {
    node_t& nyt = *leaves_[NYT];
    node_t& node = nodes_[nodeCount_++];
    node = {.next = nyt.next, .prev = &nyt, .weight = 1, .symbol = symbol};
    if (node.next)
        node.next->prev = &node;
    nyt.next = &node;
    JoinBlock(node);
    return node;
}

void huff_t::JoinBlock(node_t& node) {
    // The node joins at the front of the block, so the leader stays the same.
    if (node.next && node.next->weight == node.weight) {
        node.leader = node.next->leader;
    } else {
        node.leader = freeSlots_[--freeSlotCount_];
        *node.leader = &node;
    }
}

void huff_t::LeaveBlock(node_t& node) {
    // Expects the node to be its block's leader. The node before it takes over, or the slot is
    // freed if the block is now empty.
    if (node.prev && node.prev->weight == node.weight) {
        *node.leader = node.prev;
    } else {
        *node.leader = nullptr;
        freeSlots_[freeSlotCount_++] = node.leader;
    }
}

void huff_t::Increment(node_t& node) {
    if (node.next && node.next->weight == node.weight) {
        node_t& leader = **node.leader;
        // A parent can have the same weight as its child and lead the block; a node cannot trade
        // tree places with its own parent, so then just the list changes.
        if (&leader != node.parent)
            SwapInTree(leader, node);
        SwapInList(leader, node);
    }

    // Both calls compare weights with the neighbours, so the node must leave with its old weight
    // and join with the new one.
    LeaveBlock(node);
    node.weight++;
    JoinBlock(node);

    if (!node.parent)
        return;
    Increment(*node.parent);
    // The parent may now stand directly before its child in the list. It is moved behind it, and
    // takes over the lead if the child had it.
    if (node.prev == node.parent) {
        SwapInList(node, *node.parent);
        if (*node.leader == &node)
            *node.leader = node.parent;
    }
}
