/*
 * Checks the main page's layout and what it does on start-up, on real engine parts built as
 * fixture members. The members are declared in dependency order, so each is constructed after
 * everything it is given. One test checks the three child bounds; the other drains the parameter
 * queue after start-up and paints the page to check button images by pixel alpha.
 */
#include <gtest/gtest.h>

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "pages/MainApplicationComponent.h"
#include "parser/PacketParser.h"
#include "support/ComponentTestSupport.h"
#include "support/EngineQueues.h"
#include "support/TestResources.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

namespace
{
    struct MainApplicationTest : ::testing::Test
    {
        // At 723 pixels tall, three tenths is 216.9, rounded to 217; six tenths is 433.8, rounded
        // to 434; the volume panel takes the remaining 72.
        MainApplicationTest() { page.setBounds (0, 0, 568, 723); }

        Audio audio { false };
        PacketGraphicsComponent packetGraphics;
        TextComponent textOutput;
        PacketParser parser { audio, packetGraphics, textOutput, testPortNames() };
        PacketSniffer sniffer { parser };
        MainApplicationComponent page { audio, sniffer, parser, packetGraphics, testResourcesDirectory() };
    };
}

TEST_F (MainApplicationTest, StacksControlsGraphAndVolumeAtThreeTenthsSixTenthsAndOneTenth)
{
    ASSERT_EQ (page.getNumChildComponents(), 3);  // capture panel, volume panel, graph
    EXPECT_EQ (page.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 568, 217));
    // Child order differs from screen order: child 2, the graph, sits in the middle, while child
    // 1, the volume panel, is at the bottom.
    EXPECT_EQ (page.getChildComponent (2)->getBounds(), juce::Rectangle<int> (0, 217, 568, 434));
    EXPECT_EQ (page.getChildComponent (1)->getBounds(), juce::Rectangle<int> (0, 651, 568, 72));
}

TEST_F (MainApplicationTest, AnnouncesWaveformsAndVolumeAfterStartUpAndShowsTheButtonImages)
{
    runMessageLoopFor (50);
    const auto queued = drainParameterQueue (audio);
    // Start-up queues exactly nine parameter changes; exactly one of them has id 1 and value 1.0.
    ASSERT_EQ (queued.size(), 9u);
    EXPECT_EQ (std::count_if (queued.begin(), queued.end(), [] (auto& c) { return c.id == 1 && c.floatValue == 1.0f; }), 1);

    // The image starts cleared to transparent, so a pixel's alpha shows only what the page painted
    // there.
    juce::Image image (juce::Image::ARGB, 568, 723, true);
    {
        juce::Graphics g (image);
        page.paintEntireComponent (g, false);
    }
    // Centres of the start picture and the volume icon, both read from the resources, and of
    // the stop picture, faded while that button is disabled.
    EXPECT_GT (image.getPixelAt (250, 36).getAlpha(), 200);
    EXPECT_GT (image.getPixelAt (48, 687).getAlpha(), 200);
    const auto stopAlpha = image.getPixelAt (318, 36).getAlpha();
    EXPECT_GT (stopAlpha, 40);
    EXPECT_LT (stopAlpha, 120);
}
