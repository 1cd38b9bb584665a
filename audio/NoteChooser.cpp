/*
 * Draws one scale at construction and maps packet values onto its degrees: ARP operation codes
 * pick a weighted degree, and other protocols pick a uniform degree shifted down by octaves once
 * payload learning has warmed up. Maxima and warm-up counts are kept per protocol and cleared
 * together by restartLearning().
 */
#include "audio/NoteChooser.h"

#include <numeric>

namespace
{
    constexpr int lowestRoot = 57;
    constexpr int highestRootPlusOne = 69;

    // Mode 1's top note lies a semitone above the octave.
    constexpr std::array<std::array<int, NoteChooser::scaleLength>, 2> modeOffsets { { { 0, 2, 4, 5, 7, 9, 11, 12 },
                                                                                       { 0, 2, 3, 5, 7, 8, 11, 13 } } };

    constexpr int arpReply = 2;
    constexpr int rarpRequest = 3;
    constexpr int rarpReply = 4;
    constexpr int octave = 12;

    // Heavy payloads (relative to the largest seen) sound lower.
    constexpr double oneOctaveDownFrom = 0.3;
    constexpr double twoOctavesDownFrom = 0.6;
}

NoteChooser::NoteChooser (juce::int64 randomSeed)
    : random (randomSeed)
{
    scale = constructRandomScale();
}

juce::Array<int> NoteChooser::constructRandomScale()
{
    // nextInt with a Range excludes its end, so the root is 57 to 68.
    const int root = random.nextInt (juce::Range<int> (lowestRoot, highestRootPlusOne));
    const int mode = random.nextInt (2);

    juce::Array<int> notes;
    for (const int offset : modeOffsets[(size_t) mode])
        notes.add (root + offset);

    return notes;
}

int NoteChooser::noteMap (int value, int protocol)
{
    if (protocol == arpProtocol)
    {
        const int note = scale.getUnchecked (arpDegree (value));
        // Only the two reply codes lift the chosen degree by an octave; every other code keeps it.
        return (value == arpReply || value == rarpReply) ? note + octave : note;
    }

    const int note = scale.getUnchecked (random.nextInt (scaleLength));
    return note + payloadOctaveShift (value, protocol);
}

int NoteChooser::arpDegree (int operation)
{
    const auto& weights = (operation == rarpRequest || operation == rarpReply) ? rarpDegreeWeights
                                                                               : arpDegreeWeights;
    // The draw is uniform below the weight total (115 for either table), and the loop returns the
    // first degree whose running sum exceeds it: an ARP draw of 45 passes 20 and 40 and stops at
    // 60, giving degree 2.
    const int draw = random.nextInt (std::accumulate (weights.begin(), weights.end(), 0));

    int runningSum = 0;
    for (int degree = 0; degree < scaleLength; ++degree)
    {
        runningSum += weights[(size_t) degree];
        if (draw < runningSum)
            return degree;
    }

    return scaleLength - 1;
}

int NoteChooser::payloadOctaveShift (int payloadLength, int protocol) noexcept
{
    if (! juce::isPositiveAndBelow (protocol, numProtocols) || protocol == arpProtocol)
        return 0;

    const auto p = (size_t) protocol;
    const int length = juce::jmin (payloadLength, maximumPayloadLength);
    // The maximum is raised before the warm-up test, so warm-up payloads still teach it, and a new
    // largest payload after warm-up has a share of 1.0 and drops two octaves.
    maxPayloadLength[p] = juce::jmax (maxPayloadLength[p], length);

    if (warmUpCount[p] < warmUpLimit[p])
    {
        ++warmUpCount[p];
        return 0;
    }

    // Nothing larger than 0 learnt yet: 0 / 0 is not a number and counts as heavy, while a
    // negative length over 0 is minus infinity and counts as light.
    if (maxPayloadLength[p] == 0)
        return length == 0 ? -2 * octave : 0;

    // With a maximum of 1000, a 450-byte payload gives 0.45 and drops one octave, while a 200-byte
    // payload gives 0.2 and stays where it is.
    const double share = (double) ((float) length / (float) maxPayloadLength[p]);
    if (share < oneOctaveDownFrom)
        return 0;

    return share < twoOctavesDownFrom ? -octave : -2 * octave;
}

void NoteChooser::restartLearning() noexcept
{
    maxPayloadLength.fill (0);
    warmUpCount.fill (0);
}

int NoteChooser::velocityFromTtl (int ttl) noexcept
{
    if (ttl == -1)
        return 127;

    // The product is truncated: a TTL of 64 gives 31.87, which becomes 31.
    const auto velocity = (int) ((float) ttl / 255.0f * 127.0f);
    return juce::jlimit (0, 127, velocity);
}
