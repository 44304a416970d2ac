#pragma once

#include <array>
#include <cstdint>

/// An adaptive Huffman tree. Both ends must grow the same tree from the same bytes, so every tie-break in here is part
/// of the wire format.
class huff_t {
public:
    /// The symbol that stands for every byte that is not yet in the tree.
    static constexpr int NYT = 256;

    huff_t();
    huff_t(const huff_t&) = delete;
    huff_t& operator=(const huff_t&) = delete;

    /// Counts one more occurrence of the byte.
    friend void Huff_addRef(huff_t& tree, uint8_t byte);

    bool Contains(int symbol) const { return leaves_[symbol] != nullptr; }

    /// Calls `putBit(bool)` with each bit of the code of a symbol that the tree contains, from the root down.
    void Encode(int symbol, auto&& putBit) const { Emit(*leaves_[symbol], putBit); }

    /// Follows the bits that `getBit()` gives down to a symbol.
    int Decode(auto&& getBit) const {
        const node_t* node = root_;
        while (node->symbol == INTERNAL)
            node = getBit() ? node->right : node->left;
        return node->symbol;
    }

private:
    static constexpr int INTERNAL = 257;
    static constexpr int MAX_NODES = 2 * NYT + 1;

    /// Every node is also in a list that runs from the NYT node through rising weights. A block is a run of equal
    /// weight in that list; its members share one slot, which points to its last member, the leader.
    struct node_t {
        node_t *left, *right, *parent;
        node_t *next, *prev;
        node_t** leader;
        int weight;
        int symbol;
    };

    static void Emit(const node_t& node, auto& putBit) {
        if (node.parent) {
            Emit(*node.parent, putBit);
            putBit(node.parent->right == &node);
        }
    }

    node_t*& LinkTo(node_t& node);
    void SwapInTree(node_t& a, node_t& b);
    static void SwapInList(node_t& a, node_t& b);
    node_t& InsertAfterNyt(int symbol);
    void JoinBlock(node_t& node);
    void LeaveBlock(node_t& node);
    void Increment(node_t& node);

    std::array<node_t, MAX_NODES> nodes_{};
    int nodeCount_ = 0;
    std::array<node_t*, MAX_NODES> slots_{};
    std::array<node_t**, MAX_NODES> freeSlots_;
    int freeSlotCount_ = 0;
    std::array<node_t*, NYT + 1> leaves_{};
    node_t* root_;
};

void Huff_addRef(huff_t& tree, uint8_t byte);

/// Emits the code of a byte that the tree has; of one that it has not, the code of NYT and then the byte's bits, top
/// first.
void Huff_transmit(const huff_t& tree, uint8_t byte, auto&& putBit) {
    if (tree.Contains(byte)) {
        tree.Encode(byte, putBit);
    } else {
        tree.Encode(huff_t::NYT, putBit);
        for (int i = 7; i >= 0; i--)
            putBit(byte >> i & 1);
    }
}
