#include <gtest/gtest.h>

#include <memory>

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "pages/PacketUI.h"
#include "parser/PacketParser.h"
#include "support/ComponentTestSupport.h"
#include "support/PacketUITestAccess.h"
#include "support/EngineQueues.h"
#include "views/GraphComponent.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

namespace
{
    using Access = PacketUITestAccess;

    // The program's real objects, with an engine that has no device and a capture device
    // that was never opened.
    struct PacketUITest : ::testing::Test
    {
        PacketUITest()
        {
            panel->setBounds (0, 0, 600, 217);
            graph.setBounds (0, 217, 600, 434);
            runMessageLoopFor (50);  // the waveform boxes announce their initial choices
        }

        AlertRecorder recorder;
        Audio audio { false };
        PacketGraphicsComponent packetGraphics;
        TextComponent textOutput;
        PacketParser parser { audio, packetGraphics, textOutput };
        PacketSniffer sniffer { parser };
        GraphComponent graph { packetGraphics };
        std::unique_ptr<PacketUI> panel = std::make_unique<PacketUI> (audio, sniffer, parser, graph);
    };
}

TEST_F (PacketUITest, StartsIdleWithPlaceholderTextsAndAnnouncesEachWaveform)
{
    EXPECT_TRUE (Access::startButton (*panel).isEnabled());
    EXPECT_FALSE (Access::stopButton (*panel).isEnabled());
    EXPECT_EQ (Access::labelTexts (*panel),
               juce::StringArray ({ "ARP", "0", "ARP PPS: -", "TCP", "0", "TCP PPS: -",
                                    "UDP", "0", "UDP PPS: -", "ICMP", "0", "ICMP PPS: -" }));

    const auto queued = drainParameterQueue (audio);
    ASSERT_EQ (queued.size(), 8u);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (Access::waveformBox (*panel, j).getText(), (juce::StringArray { "Triangle", "Sine", "Sawtooth", "Square" }[j]));
        const auto& command = queued[(size_t) (2 * j)];
        const auto& voice = queued[(size_t) (2 * j + 1)];
        EXPECT_EQ (command.id, ParameterChange::stopAllNotes);
        EXPECT_EQ (command.valueKind, ParameterChange::commandKind);
        EXPECT_EQ (voice.id, 25 + j);
        EXPECT_EQ (voice.valueKind, ParameterChange::intKind);
        EXPECT_EQ (voice.intValue, j);
    }
}

TEST_F (PacketUITest, ChangingAWaveformStopsNotesThenSendsTheVoiceType)
{
    drainParameterQueue (audio);
    struct Case { int protocol; int itemId; int parameterId; int voiceType; };
    const Case cases[] { { 2, 4, 27, 3 }, { 3, 1, 28, 0 }, { 0, 3, 25, 2 }, { 1, 4, 26, 3 } };

    for (const auto& c : cases)
    {
        Access::waveformBox (*panel, c.protocol).setSelectedId (c.itemId, juce::sendNotificationSync);
        const auto queued = drainParameterQueue (audio);
        ASSERT_EQ (queued.size(), 2u);
        EXPECT_EQ (queued[0].id, ParameterChange::stopAllNotes);
        EXPECT_EQ (queued[0].valueKind, ParameterChange::commandKind);
        EXPECT_EQ (queued[1].id, c.parameterId);
        EXPECT_EQ (queued[1].valueKind, ParameterChange::intKind);
        EXPECT_EQ (queued[1].intValue, c.voiceType);
    }

    juce::ComboBox stranger;
    panel->comboBoxChanged (&stranger);
    EXPECT_TRUE (drainParameterQueue (audio).empty());
}

TEST_F (PacketUITest, StartWithoutAnOpenedDeviceAlertsAndChangesNothing)
{
    panel->newPacket (1, 7);
    Access::startButton (*panel).triggerClick();
    runMessageLoopFor (100);

    ASSERT_EQ (recorder.alerts.size(), 1u);
    EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (recorder.alerts[0].title, "Error");
    EXPECT_EQ (recorder.alerts[0].message, "Packet sniffer failed to initialise - change settings");
    EXPECT_TRUE (Access::startButton (*panel).isEnabled());
    EXPECT_FALSE (Access::stopButton (*panel).isEnabled());
    EXPECT_EQ (Access::countLabel (*panel, 1).getText(), "7");
}

TEST_F (PacketUITest, CountLabelsFollowRoutedPacketsOfKnownProtocolsOnly)
{
    const auto before = Access::labelTexts (*panel);
    panel->newPacket (5, 10);
    panel->newPacket (-1, 10);
    EXPECT_EQ (Access::labelTexts (*panel), before);

    panel->newPacket (3, 12345);
    EXPECT_EQ (Access::countLabel (*panel, 3).getText(), "12345");
}

TEST_F (PacketUITest, CountsFromTheCaptureThreadWaitForTheMessageThreadOrGiveUpWhenStopping)
{
    struct Reporter final : juce::Thread
    {
        Reporter (PacketUI& p, bool askToExitFirst) : juce::Thread ("PacketCap"), panel (p), exitFirst (askToExitFirst) {}
        void run() override
        {
            if (exitFirst)
                signalThreadShouldExit();
            panel.newPacket (2, 99);
            done = true;
        }
        PacketUI& panel;
        bool exitFirst;
        std::atomic<bool> done { false };
    };

    // Asked to exit, it does not wait for the message thread, which is busy here.
    Reporter stopping (*panel, true);
    stopping.startThread();
    EXPECT_TRUE (stopping.waitForThreadToExit (10000));
    EXPECT_TRUE (stopping.done);
    EXPECT_EQ (Access::countLabel (*panel, 2).getText(), "0");

    Reporter running (*panel, false);
    running.startThread();
    for (int i = 0; i < 200 && ! running.done; ++i)
        runMessageLoopFor (50);
    EXPECT_TRUE (running.waitForThreadToExit (10000));
    EXPECT_EQ (Access::countLabel (*panel, 2).getText(), "99");
}

TEST_F (PacketUITest, RateLabelsShowTwoDecimalsAndFeedTheGraph)
{
    PPSData data;
    data.total = 999.0f;
    data.arp = 0.0f;
    data.tcp = 2.5f;
    data.udp = 3.456f;
    data.icmp = 1500.0f;

    graph.isSelected (true);
    graph.isSnifferRunning (true);
    panel->updateLabels (data);

    EXPECT_EQ (Access::ppsLabel (*panel, 0).getText(), "ARP PPS 0.00");
    EXPECT_EQ (Access::ppsLabel (*panel, 1).getText(), "TCP PPS 2.50");
    EXPECT_EQ (Access::ppsLabel (*panel, 2).getText(), "UDP PPS 3.46");
    EXPECT_EQ (Access::ppsLabel (*panel, 3).getText(), "ICMP PPS 1500.00");

    // The ICMP rate reaches the graph: its line climbs to the top edge.
    runMessageLoopFor (200);
    graph.isSelected (false);
    juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
    {
        juce::Graphics g (image);
        graph.paint (g);
    }
    EXPECT_GT (image.getPixelAt (43, 0).getAlpha(), 100);
}

TEST_F (PacketUITest, LayoutStacksButtonsAndFourRows)
{
    EXPECT_EQ (Access::startButton (*panel).getBounds(), juce::Rectangle<int> (242, 12, 48, 48));
    EXPECT_EQ (Access::stopButton (*panel).getBounds(), juce::Rectangle<int> (310, 12, 48, 48));

    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (Access::protocolLabel (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 68, 150, 24));
        EXPECT_EQ (Access::countLabel (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 96, 150, 24));
        EXPECT_EQ (Access::ppsLabel (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 124, 150, 24));
        EXPECT_EQ (Access::waveformBox (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 156, 150, 30));
    }
}

TEST_F (PacketUITest, DestroyedPanelIsNoLongerTheParsersListener)
{
    panel.reset();

    PacketData data;
    data.protocol = 1;
    data.ttl = 64;
    data.payloadLength = 10;
    parser.routeData (1, data);  // would report the count to freed memory
    parser.timerCallback (PacketParser::rateTimer);
    runMessageLoopFor (50);
    SUCCEED();
}

TEST_F (PacketUITest, StartButtonComesBackOnlyAfterTheStopLockOut)
{
    NetworkInfo info;
    ASSERT_EQ (sniffer.openFile (QUORBEL_SOURCE_DIR "/tests/data/capture/traffic.pcap", "", &info), PacketSniffer::success);
    auto& start = Access::startButton (*panel);
    auto& stop = Access::stopButton (*panel);
    panel->newPacket (0, 1000);

    start.triggerClick();
    runMessageLoopFor (100);
    EXPECT_TRUE (recorder.alerts.empty());
    EXPECT_FALSE (start.isEnabled());
    EXPECT_TRUE (stop.isEnabled());
    // The old count is gone; the file's own ARP frames may already be counted again.
    EXPECT_NE (Access::countLabel (*panel, 0).getText(), "1000");

    stop.triggerClick();
    runMessageLoopFor (1000);
    EXPECT_FALSE (start.isEnabled());
    EXPECT_FALSE (stop.isEnabled());
    start.triggerClick();  // a disabled button ignores the click
    runMessageLoopFor (50);
    EXPECT_FALSE (stop.isEnabled());

    // Timers never fire early, only late on a loaded machine: allow plenty of time.
    for (int i = 0; i < 100 && ! start.isEnabled(); ++i)
        runMessageLoopFor (50);
    EXPECT_TRUE (start.isEnabled());
    EXPECT_FALSE (stop.isEnabled());
    EXPECT_TRUE (sniffer.waitForSessionEnd (5000));
}
