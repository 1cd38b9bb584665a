/*
 * Checks the address counter and the unordered pair set with small hand-traced inputs and one
 * large run. AddressBook keeps one entry per distinct address, in first-appearance order, with a
 * count. sortByCount reorders the entries, and later adds must still land on the moved entries.
 * AddressPairSet counts each unordered pair once.
 */
#include <gtest/gtest.h>

#include "parser/AddressBook.h"
#include "parser/AddressPairSet.h"

namespace
{
    using Entries = std::vector<std::pair<uint32_t, int32_t>>;

    // Flattens the book into (IPv4 value, count) pairs so that a whole book can be compared with
    // one EXPECT_EQ.
    Entries entriesOf (const AddressBook& book)
    {
        Entries entries;
        for (const auto& entry : book.getEntries())
            entries.emplace_back (entry.address.ipv4(), entry.count);
        return entries;
    }
}

TEST (AddressBook, KeepsFirstAppearanceOrderAndCounts)
{
    AddressBook book;
    for (uint32_t address : { 30u, 10u, 30u, 20u, 30u, 10u })
        book.add (address);

    EXPECT_EQ (entriesOf (book), (Entries { { 30, 3 }, { 10, 2 }, { 20, 1 } }));
}

TEST (AddressBook, SortsByCountAndKeepsCountingTheSameEntriesAfterwards)
{
    AddressBook book;
    for (uint32_t address : { 1u, 2u, 2u, 3u, 3u, 3u })
        book.add (address);

    book.sortByCount();
    EXPECT_EQ (entriesOf (book), (Entries { { 3, 3 }, { 2, 2 }, { 1, 1 } }));

    // The index must follow the entries to their sorted places.
    book.add (1);
    book.add (4);
    EXPECT_EQ (entriesOf (book), (Entries { { 3, 3 }, { 2, 2 }, { 1, 2 }, { 4, 1 } }));
}

TEST (AddressBook, CountsEveryAddressOfALargeSessionAndEmptiesOnClear)
{
    // Far beyond the index's first capacity, so it grows many times; addresses are
    // neighbours, as a spoofed flood's often are.
    constexpr uint32_t distinct = 100000;
    AddressBook book;
    for (int round = 0; round < 2; ++round)
        for (uint32_t i = 0; i < distinct; ++i)
            book.add (0x0a000000u + i);
    // One more add of neighbour 77 raises its count to 3 instead of 2, showing the grown index
    // still finds the right entry.
    book.add (0x0a000000u + 77);

    ASSERT_EQ (book.size(), (int) distinct);
    const auto entries = book.getEntries();
    for (uint32_t i = 0; i < distinct; ++i)
    {
        ASSERT_EQ (entries[i].address, 0x0a000000u + i);
        ASSERT_EQ (entries[i].count, i == 77 ? 3 : 2);
    }

    // After clear the book takes new addresses again, starting from a single entry with count 1.
    book.clear();
    EXPECT_EQ (book.size(), 0);
    book.add (5);
    EXPECT_EQ (entriesOf (book), (Entries { { 5, 1 } }));
}

TEST (AddressPairSet, CountsDistinctUnorderedPairs)
{
    AddressPairSet pairs;
    pairs.add (1, 2);
    pairs.add (1, 2);
    // The reversed order names the same pair, so three adds leave the size at 1.
    pairs.add (2, 1);
    EXPECT_EQ (pairs.size(), 1);

    pairs.add (1, 3);
    pairs.add (0xffffffffu, 0xffffffffu);  // both ends the same, all bits set
    pairs.add (0, 0);
    EXPECT_EQ (pairs.size(), 4);

    pairs.clear();
    EXPECT_EQ (pairs.size(), 0);
}
