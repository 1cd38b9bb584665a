#pragma once

// Service names of one transport protocol's ports, looked up in constant time. Built from
// the two line lists of a numbers file and a names file: line i of each forms one pair, and
// a port listed on several lines keeps the name of its first line.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class PortNameTable final
{
public:
    PortNameTable();

    // numbers[i] names the port of names[i]; a number past the end of names gets no name.
    void build (const std::vector<int>& numbers, const std::vector<std::string>& names);

    // The upper-case service name of a port, or nullptr when it has none.
    const std::string* find (int port) const noexcept;

    bool empty() const noexcept { return upperCaseNames.empty(); }

private:
    static constexpr int32_t none = -1;
    std::array<int32_t, 65536> nameIndexByPort;
    std::vector<std::string> upperCaseNames;
};
