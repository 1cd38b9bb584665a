#pragma once

#include <cstdint>
#include <vector>

#include "parser/AddressHashIndex.h"

// How often each IPv4 address was seen in one role (source or destination) during a
// capture session, in order of first appearance until sorted. Counting a packet is one
// hash look-up, so it costs the same however many distinct addresses the session saw.
// Not thread-safe: the parser serialises the capture thread's counting with the report.
class AddressBook final
{
public:
    struct Entry
    {
        uint32_t address;  // IPv4, host order (10.0.0.1 is 0x0a000001)
        int32_t count;
    };

    // Counts one packet that carried this address.
    void add (uint32_t address);

    // Largest count first; entries with equal counts keep their order.
    void sortByCount();

    // Forgets every entry and releases the storage.
    void clear() noexcept;

    // The entries in the book's order (first appearance, or by count after sortByCount).
    std::vector<Entry> getEntries() const;

    int size() const noexcept { return (int) order.size(); }

private:
    AddressHashIndex<uint32_t> counts;  // address -> count
    std::vector<uint32_t> order;        // each address once, in the book's order
};
