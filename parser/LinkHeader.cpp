/*
 * Steps over the Ethernet header and any stacked VLAN tags to find the payload's EtherType and
 * offset, recording each tag's VLAN id.
 */
#include "parser/LinkHeader.h"

namespace
{
    bool isVlanTag (uint16_t etherType) noexcept
    {
        return etherType == wire::etherTypeVLAN || etherType == wire::etherTypeServiceVLAN
               || etherType == wire::etherTypeOldServiceVLAN;
    }
}  // namespace

LinkHeader readLinkHeader (const FrameBytes& frame) noexcept
{
    LinkHeader link;
    link.etherType = frame.u16 (12);

    // Stops at maximumVlanTags with etherType still a VLAN type, which marks the frame as unknown.
    while (isVlanTag (link.etherType) && link.vlanCount < maximumVlanTags)
    {
        if (! frame.has (link.payloadOffset + wire::vlanTagLength))
        {
            link.tagTruncated = true;
            break;
        }
        // One 802.1Q tag: offset 14 holds the tag control, of which the low 12 bits are the id;
        // offset 16 holds the real EtherType, and the payload moves to offset 18.
        link.vlanIds[(std::size_t) link.vlanCount++] = frame.u16 (link.payloadOffset) & 0x0fff;
        link.etherType = frame.u16 (link.payloadOffset + 2);
        link.payloadOffset += wire::vlanTagLength;
    }
    return link;
}
