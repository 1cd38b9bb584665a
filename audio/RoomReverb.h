#pragma once

#include <stk/FreeVerb.h>

// The engine's stereo reverb: an STK FreeVerb whose delay lengths suit the STK sample rate
// current at construction, fully wet (no dry signal), with STK's default damping.
//
// STK's FreeVerb scales its class-wide delay-length table in place each time one is built at
// a rate other than 44.1 kHz, so every later reverb would be scaled again and grow longer.
// This class puts the reference table back after each construction: every reverb is scaled
// exactly once. Build it on the message thread only.
class RoomReverb final : public stk::FreeVerb
{
public:
    RoomReverb();

    // Room size and width, 0-1.
    void setRoomAndWidth (float roomSize, float width);

    // One stereo frame in, the reverb's stereo frame out (in place).
    void process (float& left, float& right)
    {
        tick (left, right, 0);
        left = (float) lastFrame_[0];
        right = (float) lastFrame_[1];
    }

    double getBuiltForSampleRate() const noexcept { return builtForSampleRate; }

private:
    double builtForSampleRate;
};
