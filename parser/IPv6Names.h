#pragma once

// Names of the IPv6 extension headers and of the ICMPv6 message types, for the packet text.

#include <cstdint>

bool isExtensionHeader (uint8_t nextHeader) noexcept;

// "Hop-by-hop options", "Routing", "Fragment" or "Destination options".
const char* extensionHeaderName (uint8_t nextHeader) noexcept;

// " Type: Echo Request" and the like; " Type: Other" for types without a name here.
const char* icmpv6TypeText (uint8_t type) noexcept;
