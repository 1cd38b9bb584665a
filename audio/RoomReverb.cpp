/*
 * Captures STK FreeVerb's class-wide delay-length table once, during static initialisation, then
 * copies it back after each RoomReverb's base constructor has run, and starts each reverb fully
 * wet with room size and width at 0.
 */
#include "audio/RoomReverb.h"

#include <algorithm>
#include <array>

namespace
{
    // The 44.1 kHz table as STK ships it, read before any reverb has been built (static
    // initialisation of this unit runs before main).
    struct ReferenceDelayLengths final : stk::FreeVerb
    {
        // Reads the class-wide comb table through a derived type and returns a copy, so that later
        // scaling of the shared table cannot change it.
        static std::array<int, nCombs> combs()
        {
            std::array<int, nCombs> lengths {};
            std::copy (cDelayLengths, cDelayLengths + nCombs, lengths.begin());
            return lengths;
        }

        static std::array<int, nAllpasses> allpasses()
        {
            std::array<int, nAllpasses> lengths {};
            std::copy (aDelayLengths, aDelayLengths + nAllpasses, lengths.begin());
            return lengths;
        }
    };

    const std::array<int, 8> referenceCombLengths = ReferenceDelayLengths::combs();
    const std::array<int, 4> referenceAllpassLengths = ReferenceDelayLengths::allpasses();
}

RoomReverb::RoomReverb()
    : builtForSampleRate (stk::Stk::sampleRate())
{
    // The base constructor has already built this reverb's delays from the shared table, so
    // restoring it here means the next reverb scales the reference values rather than an already
    // scaled copy.
    std::copy (referenceCombLengths.begin(), referenceCombLengths.end(), cDelayLengths);
    std::copy (referenceAllpassLengths.begin(), referenceAllpassLengths.end(), aDelayLengths);

    setEffectMix (1.0);
    setRoomAndWidth (0.0f, 0.0f);
}

void RoomReverb::setRoomAndWidth (float roomSize, float width)
{
    setRoomSize (roomSize);
    setWidth (width);
}
