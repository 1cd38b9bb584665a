// The voices' lowpass: its design, its DC gain, its memory across redesigns and its
// stability on slow devices.

#include "AudioTestSupport.h"

#include "audio/LowpassFilter.h"

namespace
{
    // A filter reading an engine's Q (0.7, at rest) and a chosen sample rate.
    struct FilterAtRate
    {
        explicit FilterAtRate (float sampleRate) { audio.parameters.sampleRate.target = sampleRate; }

        Audio audio { false, 1 };
        LowpassFilter filter { audio };
    };

    bool isStable (const BaseFilter::Coefficients& c)
    {
        return std::abs (c.a2) < 1.0f && std::abs (c.a1) < 1.0f + c.a2;
    }
}

TEST (LowpassFilter, CoefficientsOfTheBilinearDesign)
{
    struct Row
    {
        float cutoff;
        float b0, b1, b2, a1, a2;
    };
    const std::vector<Row> rows {
        { 20000.0f, 0.812f, 1.624f, 0.812f, 1.589f, 0.659f },
        { 1000.0f, 0.0046f, 0.0092f, 0.0046f, -1.797f, 0.816f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.cutoff);
        FilterAtRate f (44100.0f);
        f.filter.setCutoff (row.cutoff);
        const auto& c = f.filter.getCoeffs();
        const float tolerance = 0.002f;
        EXPECT_NEAR (c.b0, row.b0, row.b0 * tolerance + 1e-5f);
        EXPECT_NEAR (c.b1, row.b1, row.b1 * tolerance + 1e-5f);
        EXPECT_NEAR (c.b2, row.b2, row.b2 * tolerance + 1e-5f);
        EXPECT_NEAR (c.a1, row.a1, 0.002f);
        EXPECT_NEAR (c.a2, row.a2, 0.002f);
        EXPECT_EQ (f.audio.parameters.filterQ.current, 0.7f) << "Q at rest stays put";

        // A constant input settles at the same value.
        float y = 0.0f;
        for (int i = 0; i < 4000; ++i)
            y = f.filter.outputFiltered (0.5f);
        EXPECT_NEAR (y, 0.5f, 0.5f * 1e-3f);
    }
}

// A redesign mid-note keeps the memories: the output carries on from where it was.
TEST (LowpassFilter, RedesignKeepsTheMemories)
{
    FilterAtRate f (44100.0f);
    f.filter.setCutoff (1000.0f);
    float y = 0.0f;
    for (int i = 0; i < 4000; ++i)
        y = f.filter.outputFiltered (1.0f);

    f.filter.setCutoff (300.0f);
    const float next = f.filter.outputFiltered (1.0f);
    EXPECT_NEAR (next, y, 1e-3f) << "a cleared filter would start again near b0 = "
                                 << f.filter.getCoeffs().b0;
}

// The engine's 20 kHz cutoff lies above half the rate of a slow device; the design keeps the
// cutoff below it, so the filter stays stable and still passes low notes unchanged.
TEST (LowpassFilter, CutoffStaysBelowHalfTheSampleRate)
{
    for (const float rate : { 8000.0f, 22050.0f, 32000.0f, 39999.0f, 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (rate);
        FilterAtRate f (rate);
        f.filter.setCutoff (20000.0f);
        const auto& c = f.filter.getCoeffs();
        ASSERT_TRUE (std::isfinite (c.b0) && std::isfinite (c.a1) && std::isfinite (c.a2));
        EXPECT_TRUE (isStable (c));

        float y = f.filter.outputFiltered (1.0f);
        for (int i = 0; i < 20000; ++i)
            y = f.filter.outputFiltered (0.0f);
        EXPECT_LT (std::abs (y), 1e-6f) << "the impulse response dies away";
    }
}
