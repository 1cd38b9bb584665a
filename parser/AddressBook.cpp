/*
 * Keeps each address's count in the hash index and a vector of the addresses in book order.
 * Entries are rebuilt by walking that vector.
 */
#include "parser/AddressBook.h"

#include <algorithm>
#include <limits>

void AddressBook::add (const IpAddress& address)
{
    bool inserted = false;
    // A new address starts at 1. Later counts stop at the int32 maximum instead of wrapping.
    auto& count = counts.findOrInsert (address, 1, inserted);

    if (inserted)
        order.push_back (address);
    else if (count < std::numeric_limits<int32_t>::max())
        ++count;
}

std::vector<AddressBook::Entry> AddressBook::getEntries() const
{
    std::vector<Entry> entries;
    entries.reserve (order.size());

    for (auto address : order)
        entries.push_back ({ address, *counts.find (address) });

    return entries;
}

void AddressBook::sortByCount()
{
    // Stable, so that equal counts keep their order of first appearance and a report can
    // be repeated exactly.
    auto entries = getEntries();
    std::stable_sort (entries.begin(), entries.end(),
                      [] (const Entry& a, const Entry& b) { return a.count > b.count; });

    // Only the order is rewritten; the counts stay keyed by address.
    for (size_t i = 0; i < entries.size(); ++i)
        order[i] = entries[i].address;
}

void AddressBook::clear() noexcept
{
    counts.clear();
    // Swapping with an empty vector frees the capacity, which a clear() would keep.
    std::vector<IpAddress>().swap (order);
}
