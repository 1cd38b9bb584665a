/*
 * Gives display names for IPv6 extension headers and ICMPv6 message types, used when writing the
 * packet text. isExtensionHeader picks out the four extension-header values, and
 * extensionHeaderName names them. icmpv6TypeText returns a ready-made fragment to append to a
 * line.
 */
#include "parser/IPv6Names.h"

#include "parser/PacketRecords.h"

bool isExtensionHeader (uint8_t nextHeader) noexcept
{
    // The four values are Hop-by-hop, Routing, Fragment and Destination options; any other Next
    // Header value, such as TCP or ICMPv6, returns false here.
    return nextHeader == wire::ipv6HopByHop || nextHeader == wire::ipv6Routing
           || nextHeader == wire::ipv6Fragment || nextHeader == wire::ipv6DestinationOptions;
}

const char* extensionHeaderName (uint8_t nextHeader) noexcept
{
    switch (nextHeader)
    {
        case wire::ipv6HopByHop: return "Hop-by-hop options";
        case wire::ipv6Routing: return "Routing";
        case wire::ipv6Fragment: return "Fragment";
        // Any value not matched above gets this name, so the result is meaningful only for values
        // that isExtensionHeader accepts.
        default: return "Destination options";
    }
}

const char* icmpv6TypeText (uint8_t type) noexcept
{
    switch (type)
    {
        // Each text starts with a space so it can be appended straight after the preceding field.
        case 1: return " Type: Destination Unreachable";
        case 2: return " Type: Packet Too Big";
        case 3: return " Type: Time Exceeded";
        case 4: return " Type: Parameter Problem";
        case 128: return " Type: Echo Request";
        case 129: return " Type: Echo Reply";
        case 130: return " Type: Multicast Listener Query";
        case 131: return " Type: Multicast Listener Report";
        case 132: return " Type: Multicast Listener Done";
        case 133: return " Type: Router Solicitation";
        case 134: return " Type: Router Advertisement";
        case 135: return " Type: Neighbor Solicitation";
        case 136: return " Type: Neighbor Advertisement";
        case 137: return " Type: Redirect Message";
        case 143: return " Type: Multicast Listener Report v2";
        default: return " Type: Other";
    }
}
