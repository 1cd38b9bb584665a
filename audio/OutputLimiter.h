#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The engine's output stage after the master gain: a look-ahead peak limiter with one gain for
// all channels, so that no sample leaves the engine louder than the ceiling however many voices
// sound at once, while a mix that stays below the ceiling passes bit for bit (delayed by the
// look-ahead).
//
// Each sample asks for the gain that would bring its loudest channel down to the ceiling. The
// smallest request of the last lookAhead + 1 samples is held, released towards 1 with a one-pole
// of releaseSeconds, and averaged over lookAhead + 1 samples: the gain falls in a straight ramp
// over the look-ahead (the attack) and reaches the request of a peak exactly when that peak
// leaves the delay line, so the limit holds without clipping and without a gain step.
// prepare() allocates; process() and clearChannel() never lock or allocate (audio thread).
class OutputLimiter final
{
public:
    static constexpr float ceiling = 0.891f;  // -1 dBFS
    static constexpr double lookAheadSeconds = 0.0015;
    static constexpr double releaseSeconds = 0.15;

    // Allocates the delay lines for up to maxChannels channels and starts from silence.
    void prepare (double sampleRate, int maxChannels);

    // Limits the channels in place. Channels beyond the prepared count are left untouched.
    // Samples that are not finite count as silence.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Empties one channel's delay line, so that its next output starts from silence.
    void clearChannel (int channel) noexcept;

    // The delay from input to output, in samples.
    int getLatencySamples() const noexcept { return lookAhead; }

    // The gain applied to the sample that left last (1 when nothing is being limited).
    float getCurrentGain() const noexcept { return lastGain; }

private:
    float nextGain (float loudest) noexcept;

    int lookAhead = 0;  // delay line length; the window and ramp span lookAhead + 1
    int preparedChannels = 0;
    float releaseCoefficient = 0.0f;

    std::vector<float> delay;  // preparedChannels lines of lookAhead samples
    int delayPosition = 0;

    // Sliding minimum of the requested gains (a monotonic queue in a ring).
    std::vector<float> minimumValues;
    std::vector<int64_t> minimumTimes;
    int minimumFront = 0, minimumCount = 0;
    int64_t time = 0;

    float reduction = 0.0f;  // 1 - the held request, after the release

    // Running average of the held values; exactly 1 while every value in it is 1.
    std::vector<float> ramp;
    int rampPosition = 0;
    double rampSum = 0.0;
    int valuesBelowOne = 0;
    float lastGain = 1.0f;
};
