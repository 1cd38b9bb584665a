#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// An open-addressing hash table from an address key (an IP address, or a pair of them) to a
// non-negative 32-bit value. The address books and the pair set look every IP packet up in
// one, so a look-up costs the same whether the session has seen ten addresses or a million
// spoofed ones. Not thread-safe: its owner serialises access.
//
// Key is an unsigned integer or a plain value with operator== and a free function
// addressHash (const Key&) returning 64 bits.
template <typename Key>
class AddressHashIndex final
{
    static_assert (std::is_trivially_copyable_v<Key>);

public:
    // The value stored under key. When the key is new, newValue is stored and inserted is set.
    // The reference stays valid until the next insertion.
    int32_t& findOrInsert (const Key& key, int32_t newValue, bool& inserted)
    {
        if ((used + 1) * 2 > slots.size())
            grow();

        auto& slot = probe (slots, key);
        inserted = slot.value == emptyValue;

        if (inserted)
        {
            slot.key = key;
            slot.value = newValue;
            ++used;
        }

        return slot.value;
    }

    const int32_t* find (const Key& key) const noexcept
    {
        if (slots.empty())
            return nullptr;

        const auto& slot = probe (slots, key);
        return slot.value == emptyValue ? nullptr : &slot.value;
    }

    int size() const noexcept { return (int) used; }

    // Forgets every entry and releases the storage.
    void clear() noexcept
    {
        std::vector<Slot>().swap (slots);
        used = 0;
    }

private:
    static constexpr int32_t emptyValue = -1;
    static constexpr size_t initialCapacity = 64;  // a power of two

    struct Slot
    {
        Key key {};
        int32_t value = emptyValue;
    };

    static uint64_t keyBits (const Key& key) noexcept
    {
        if constexpr (std::is_unsigned_v<Key>)
            return (uint64_t) key;
        else
            return addressHash (key);
    }

    static size_t hash (const Key& key, size_t mask) noexcept
    {
        // Fibonacci hashing spreads runs of neighbouring addresses over the whole table.
        return (size_t) ((keyBits (key) * 0x9e3779b97f4a7c15ull) >> 32) & mask;
    }

    template <typename Table>
    static auto& probe (Table& table, const Key& key) noexcept
    {
        const size_t mask = table.size() - 1;

        for (size_t i = hash (key, mask);; i = (i + 1) & mask)
            if (table[i].value == emptyValue || table[i].key == key)
                return table[i];
    }

    void grow()
    {
        std::vector<Slot> bigger (slots.empty() ? initialCapacity : slots.size() * 2);

        for (const auto& slot : slots)
            if (slot.value != emptyValue)
                probe (bigger, slot.key) = slot;

        slots.swap (bigger);
    }

    std::vector<Slot> slots;
    size_t used = 0;
};
