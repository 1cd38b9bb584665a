/*
 * Tests the volume strip on an engine built with false: its layout at 300 by 60, the single gain
 * announcement it queues at start, the snapped values a slider move posts, and its icon drawn from
 * the resources folder. AudioControlsTestAccess reaches the private slider and icon. Each test
 * drains the engine's parameter queue to see exactly what the control posted.
 */
#include <gtest/gtest.h>

#include "pages/AudioControls.h"
#include "support/ComponentTestSupport.h"
#include "support/EngineQueues.h"
#include "support/TestResources.h"

struct AudioControlsTestAccess
{
    static juce::Slider& slider (AudioControls& c) { return c.volumeSlider; }
    static juce::ImageComponent& icon (AudioControls& c) { return c.volumeIcon; }
};

namespace
{
    using Access = AudioControlsTestAccess;

    struct AudioControlsTest : ::testing::Test
    {
        AudioControlsTest()
        {
            controls.setBounds (0, 0, 300, 60);
            // Lets asynchronous start-up work run before any test looks, including the one volume
            // announcement checked below.
            runMessageLoopFor (50);
        }

        Audio audio { false };
        AudioControls controls { audio, testResourcesDirectory() };
    };
}

TEST_F (AudioControlsTest, LayoutAt300By60)
{
    EXPECT_EQ (Access::icon (controls).getBounds(), juce::Rectangle<int> (20, 15, 30, 30));
    EXPECT_EQ (Access::slider (controls).getBounds(), juce::Rectangle<int> (50, 15, 240, 30));
    EXPECT_EQ (Access::slider (controls).getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST_F (AudioControlsTest, StartsAtFullVolumeAnnouncedOnceAsynchronously)
{
    const auto queued = drainParameterQueue (audio);
    ASSERT_EQ (queued.size(), 1u);
    EXPECT_EQ (queued[0].id, 1);
    EXPECT_EQ (queued[0].valueKind, ParameterChange::floatKind);
    EXPECT_EQ (queued[0].floatValue, 1.0f);
    EXPECT_EQ (Access::slider (controls).getValue(), 1.0);
}

TEST_F (AudioControlsTest, SliderMovesPostSnappedGainTargets)
{
    // Drops the start-up announcement so that each case sees only its own post.
    drainParameterQueue (audio);
    struct Case
    {
        double moved;
        float posted;
    };
    // Posts are snapped to hundredths within 0 to 1, so 0.456 posts 0.46, 1.7 posts 1.0 and -1.0
    // posts 0.0.
    const Case cases[] { { 0.0, 0.0f }, { 0.456, 0.46f }, { 0.333, 0.33f }, { 1.7, 1.0f }, { -1.0, 0.0f } };

    for (const auto& c : cases)
    {
        // The silent reset to 0.5 makes each case's move a real change, so the synchronous
        // notification always fires.
        Access::slider (controls).setValue (0.5, juce::dontSendNotification);
        Access::slider (controls).setValue (c.moved, juce::sendNotificationSync);
        const auto queued = drainParameterQueue (audio);
        ASSERT_EQ (queued.size(), 1u) << c.moved;
        EXPECT_EQ (queued[0].id, 1);
        EXPECT_EQ (queued[0].valueKind, ParameterChange::floatKind);
        EXPECT_FLOAT_EQ (queued[0].floatValue, c.posted) << c.moved;
    }
}

TEST_F (AudioControlsTest, ShowsTheVolumeIconFromTheResources)
{
    juce::Image image (juce::Image::ARGB, 300, 60, true);
    {
        juce::Graphics g (image);
        controls.paintEntireComponent (g, false);
    }

    // The icon's centre is its glyph or badge, not the transparent background.
    EXPECT_GT (image.getPixelAt (35, 30).getAlpha(), 200);
    // Point (5, 30) lies left of the icon, which starts at x 20, so nothing is painted there.
    EXPECT_EQ (image.getPixelAt (5, 30).getAlpha(), 0);
}
