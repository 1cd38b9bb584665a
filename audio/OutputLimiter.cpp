#include "audio/OutputLimiter.h"

#include <cmath>
#include <limits>

void OutputLimiter::prepare (double sampleRate, int maxChannels)
{
    lookAhead = juce::jmax (1, (int) std::ceil (lookAheadSeconds * sampleRate));
    preparedChannels = juce::jmax (0, maxChannels);
    releaseCoefficient = (float) (1.0 - std::exp (-1.0 / (releaseSeconds * sampleRate)));

    delay.assign ((size_t) (preparedChannels * lookAhead), 0.0f);
    delayPosition = 0;

    minimumValues.assign ((size_t) lookAhead + 1, 1.0f);
    minimumTimes.assign ((size_t) lookAhead + 1, 0);
    minimumFront = minimumCount = 0;
    time = 0;

    reduction = 0.0f;
    ramp.assign ((size_t) lookAhead + 1, 1.0f);
    rampPosition = 0;
    rampSum = (double) (lookAhead + 1);
    valuesBelowOne = 0;
    lastGain = 1.0f;
}

float OutputLimiter::nextGain (float loudest) noexcept
{
    const float request = loudest > ceiling ? ceiling / loudest : 1.0f;
    const int window = lookAhead + 1;

    // Sliding minimum over the last `window` requests. Ring positions stay below 2 * window.
    const auto wrap = [window] (int position) { return position >= window ? position - window : position; };
    while (minimumCount > 0 && minimumValues[(size_t) wrap (minimumFront + minimumCount - 1)] >= request)
        --minimumCount;
    const int back = wrap (minimumFront + minimumCount);
    minimumValues[(size_t) back] = request;
    minimumTimes[(size_t) back] = time;
    ++minimumCount;
    if (minimumTimes[(size_t) minimumFront] <= time - window)
    {
        minimumFront = wrap (minimumFront + 1);
        --minimumCount;
    }
    ++time;

    // The reduction (1 - held gain) jumps at once to a new request and decays with the release.
    // Kept as the reduction, not as the gain, so that its decay never stalls in rounding; the
    // gain reaches exactly 1 once the reduction is below half a step of the float next to 1.
    reduction = juce::jmax (1.0f - minimumValues[(size_t) minimumFront], reduction * (1.0f - releaseCoefficient));
    const float held = 1.0f - reduction;

    const float leaving = ramp[(size_t) rampPosition];
    valuesBelowOne += (held < 1.0f ? 1 : 0) - (leaving < 1.0f ? 1 : 0);
    rampSum += (double) held - (double) leaving;
    ramp[(size_t) rampPosition] = held;
    rampPosition = wrap (rampPosition + 1);

    if (valuesBelowOne == 0)
    {
        rampSum = (double) window;  // no drift survives a quiet stretch
        return 1.0f;
    }
    return (float) (rampSum / window);
}

void OutputLimiter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int limited = juce::jmin (numChannels, preparedChannels);
    if (limited <= 0 || lookAhead <= 0)
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        float loudest = 0.0f;
        for (int c = 0; c < limited; ++c)
        {
            float& s = channels[c][i];
            if (! (std::abs (s) <= std::numeric_limits<float>::max()))
                s = 0.0f;
            loudest = juce::jmax (loudest, std::abs (s));
        }

        const float gain = nextGain (loudest);
        lastGain = gain;

        for (int c = 0; c < limited; ++c)
        {
            float& slot = delay[(size_t) (c * lookAhead + delayPosition)];
            const float delayed = slot;
            slot = channels[c][i];

            // The ramp meets every peak's request; the bound only catches rounding.
            channels[c][i] = gain == 1.0f ? delayed : juce::jlimit (-ceiling, ceiling, delayed * gain);
        }
        delayPosition = delayPosition + 1 == lookAhead ? 0 : delayPosition + 1;
    }
}

void OutputLimiter::clearChannel (int channel) noexcept
{
    if (juce::isPositiveAndBelow (channel, preparedChannels))
        std::fill_n (delay.begin() + channel * lookAhead, lookAhead, 0.0f);
}
