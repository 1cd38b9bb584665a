#pragma once

#include <cstdint>
#include <vector>

#include "parser/AddressHashIndex.h"
#include "parser/IpAddress.h"

// How often each IP address (IPv4 and IPv6 in one book) was seen in one role (source or destination) during a
// capture session, in order of first appearance until sorted. Counting a packet is one
// hash look-up, so it costs the same however many distinct addresses the session saw.
// Not thread-safe: TrafficStatistics serialises the capture thread's counting with the report.
class AddressBook final
{
public:
    struct Entry
    {
        IpAddress address;
        int32_t count;
    };

    // Counts one packet that carried this address.
    void add (const IpAddress& address);

    // Largest count first; entries with equal counts keep their order.
    void sortByCount();

    // Forgets every entry and releases the storage.
    void clear() noexcept;

    // The entries in the book's order (first appearance, or by count after sortByCount).
    std::vector<Entry> getEntries() const;

    int size() const noexcept { return (int) order.size(); }

private:
    AddressHashIndex<IpAddress> counts;  // address -> count
    std::vector<IpAddress> order;        // each address once, in the book's order
};
