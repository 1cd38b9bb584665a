/*
 * Renders three seconds of one UDP packet with TTL 255 on the sine waveform, then prints RMS and
 * peak for a 50 ms window every quarter second, asserting nothing.
 */
#include "AudioTestSupport.h"
using namespace audiotest;
TEST (Scratch, Explore)
{
    OfflineEngine e (5);
    e.setWaveform (udpProtocol, sineVoice);
    e.post (ipPacket (udpProtocol, 255, 100));
    auto out = e.render (blocksFor (3.0));
    for (double t = 0; t < 3.0; t += 0.25)
    {
        auto s = slice (out[0], t, t + 0.05);
        printf ("t=%.2f rms=%.6f peak=%.6f\n", t, rms (s), peak (s));
    }
}
