#include "parser/PortNameTable.h"

#include <algorithm>

PortNameTable::PortNameTable()
{
    nameIndexByPort.fill (none);
}

void PortNameTable::build (const std::vector<int>& numbers, const std::vector<std::string>& names)
{
    nameIndexByPort.fill (none);
    upperCaseNames.clear();

    // Only positions that also have a names line can name a port. A port first listed past
    // the end of the names list stays unnamed: any later line for it lies further past the end.
    const size_t pairs = std::min (numbers.size(), names.size());

    for (size_t i = 0; i < pairs; ++i)
    {
        const int port = numbers[i];

        if (port < 0 || port >= (int) nameIndexByPort.size() || nameIndexByPort[(size_t) port] != none)
            continue;  // no such port, or an earlier line already named it

        std::string name = names[i];
        std::transform (name.begin(), name.end(), name.begin(),
                        [] (char c) { return (c >= 'a' && c <= 'z') ? (char) (c - 'a' + 'A') : c; });

        nameIndexByPort[(size_t) port] = (int32_t) upperCaseNames.size();
        upperCaseNames.push_back (std::move (name));
    }
}

const std::string* PortNameTable::find (int port) const noexcept
{
    if (port < 0 || port >= (int) nameIndexByPort.size())
        return nullptr;

    const int32_t index = nameIndexByPort[(size_t) port];
    return index == none ? nullptr : &upperCaseNames[(size_t) index];
}
