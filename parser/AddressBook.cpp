#include "parser/AddressBook.h"

#include <algorithm>
#include <limits>

void AddressBook::add (uint32_t address)
{
    bool inserted = false;
    const auto position = positions.findOrInsert (address, (int32_t) entries.size(), inserted);

    if (inserted)
        entries.push_back ({ address, 1 });
    else if (auto& count = entries[(size_t) position].count; count < std::numeric_limits<int32_t>::max())
        ++count;
}

void AddressBook::sortByCount()
{
    std::sort (entries.begin(), entries.end(),
               [] (const Entry& a, const Entry& b) { return a.count > b.count; });

    // The entries moved: point the index at their new places.
    for (size_t i = 0; i < entries.size(); ++i)
        *positions.find (entries[i].address) = (int32_t) i;
}

void AddressBook::clear() noexcept
{
    std::vector<Entry>().swap (entries);
    positions.clear();
}
