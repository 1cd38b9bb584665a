/*
 * Tests the PacketUI panel wired to the program's real parser, sniffer, sound engine, text view
 * and graph: its start and stop buttons, per-protocol labels, waveform boxes and the commands they
 * queue, its layout, and that capture never waits for the message thread. The fixture builds the
 * objects in member order, with the parser given the engine and views, the sniffer the parser and
 * the panel everything; it then lays out panel and graph and runs the loop so the boxes' first
 * choices get queued. feed hands frames straight to parsePacket with rising frame numbers, and
 * countLabelsReach polls the four count labels until they match.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "pages/PacketUI.h"
#include "parser/PacketParser.h"
#include "support/ComponentTestSupport.h"
#include "support/PacketUITestAccess.h"
#include "support/EngineQueues.h"
#include "support/FrameBuilder.h"
#include "support/TestResources.h"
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
            // The layout test's expected rectangles follow from this 600 × 217 panel.
            panel->setBounds (0, 0, 600, 217);
            graph.setBounds (0, 217, 600, 434);
            runMessageLoopFor (50);  // the waveform boxes announce their initial choices
        }

        AlertRecorder recorder;
        Audio audio { false };
        PacketGraphicsComponent packetGraphics;
        TextComponent textOutput;
        PacketParser parser { audio, packetGraphics, textOutput, testPortNames() };
        PacketSniffer sniffer { parser };
        GraphComponent graph { packetGraphics };
        // Held by pointer so a test can destroy the panel first and check the parser stops using
        // it.
        std::unique_ptr<PacketUI> panel = std::make_unique<PacketUI> (audio, sniffer, parser, graph, testResourcesDirectory());
        // Also incremented by the capture thread in the async test, while this thread does not
        // feed.
        int frameNumber = 0;

        void feed (const frames::Bytes& frame, int times = 1)
        {
            for (int i = 0; i < times; ++i)
                parser.parsePacket (++frameNumber, frames::header (frame), frame.data());
        }

        // The labels catch up within a display frame; a loaded machine may run timers late.
        bool countLabelsReach (const juce::StringArray& expected)
        {
            // At most 200 polls of 20 ms: about four seconds before giving up.
            for (int i = 0; i < 200; ++i)
            {
                juce::StringArray shown;
                // Label order is ARP, TCP, UDP, ICMP, as the placeholder texts show.
                for (int k = 0; k < 4; ++k)
                    shown.add (Access::countLabel (*panel, k).getText());
                if (shown == expected)
                    return true;
                runMessageLoopFor (20);
            }
            return false;
        }
    };

    constexpr uint32_t hostA = frames::ipv4 (10, 0, 0, 1);
    constexpr uint32_t hostB = frames::ipv4 (10, 0, 0, 2);

    // Keeps every text the parser makes, in order; the capture thread adds to it.
    struct TextRecorder final : PacketParser::TextTap
    {
        void textProduced (const char* text, int numBytes) override
        {
            const std::lock_guard<std::mutex> lock (mutex);
            // Copies numBytes characters, so the text needs no terminating zero.
            texts.emplace_back (text, (size_t) numBytes);
        }
        std::vector<std::string> get() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return texts;
        }
        mutable std::mutex mutex;
        std::vector<std::string> texts;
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
    // Each of the four boxes queues two commands: stop all notes, then its voice type.
    ASSERT_EQ (queued.size(), 8u);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (Access::waveformBox (*panel, j).getText(), (juce::StringArray { "Triangle", "Sine", "Sawtooth", "Square" }[j]));
        const auto& command = queued[(size_t) (2 * j)];
        const auto& voice = queued[(size_t) (2 * j + 1)];
        EXPECT_EQ (command.id, ParameterChange::stopAllNotes);
        EXPECT_EQ (command.valueKind, ParameterChange::commandKind);
        // Voice parameters are numbered 25 to 28 in protocol order, and each default choice equals
        // the protocol's index.
        EXPECT_EQ (voice.id, 25 + j);
        EXPECT_EQ (voice.valueKind, ParameterChange::intKind);
        EXPECT_EQ (voice.intValue, j);
    }
}

TEST_F (PacketUITest, ChangingAWaveformStopsNotesThenSendsTheVoiceType)
{
    drainParameterQueue (audio);
    struct Case
    {
        int protocol;
        int itemId;
        int parameterId;
        int voiceType;
    };
    // For example { 2, 4, 27, 3 }: choosing item 4 on the UDP box sends voice type 3 to parameter
    // 25 + 2.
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

    // A box the panel does not own must queue nothing.
    juce::ComboBox stranger;
    panel->comboBoxChanged (&stranger);
    EXPECT_TRUE (drainParameterQueue (audio).empty());
}

TEST_F (PacketUITest, StartWithoutAnOpenedDeviceAlertsAndChangesNothing)
{
    // Seven TCP frames, so the TCP count label (index 1) should read 7.
    feed (frames::tcp (hostA, hostB, 40000, 80, wire::tcpACK), 7);
    Access::startButton (*panel).triggerClick();
    runMessageLoopFor (100);

    ASSERT_EQ (recorder.alerts.size(), 1u);
    EXPECT_EQ (recorder.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (recorder.alerts[0].title, "Error");
    EXPECT_EQ (recorder.alerts[0].message, "Packet sniffer failed to initialise - change settings");
    EXPECT_TRUE (Access::startButton (*panel).isEnabled());
    EXPECT_FALSE (Access::stopButton (*panel).isEnabled());
    // A failed start leaves the session's counts where they were.
    EXPECT_EQ (Access::countLabel (*panel, 1).getText(), "7");
}

TEST_F (PacketUITest, CountLabelsFollowTheParsersCountsPerProtocol)
{
    feed (frames::arp (1, hostA, hostB), 2);
    feed (frames::udp (hostA, hostB, 5000, 5001), 5);
    // A large ICMP count checks the label shows the whole number.
    feed (frames::icmp (hostA, hostB, 8), 12345);
    EXPECT_TRUE (countLabelsReach ({ "2", "0", "5", "12345" }));

    parser.captureStarted();  // a new session counts from zero
    feed (frames::tcp (hostA, hostB, 40000, 80, wire::tcpACK));
    EXPECT_TRUE (countLabelsReach ({ "0", "1", "0", "0" }));
    parser.captureStopped();
}

// The capture thread once set each count label under the message manager's lock, so that a
// busy message thread held capture back and, under load, the two threads deadlocked. Frames
// now flow while the message thread does not dispatch at all; the labels and the text view
// catch up once it does, the texts in order and by the text view's rules.
TEST_F (PacketUITest, CaptureNeverWaitsForABusyMessageThreadAndTheViewsCatchUp)
{
    TextRecorder tap;
    // The tap sees every text the parser produces, whether or not the view shows it.
    parser.setTextTap (&tap);
    textOutput.setBounds (0, 0, 600, 400);
    textOutput.setActive (true);
    parser.captureStarted();

    constexpr int framesPerProtocol = 20000;
    // Runs on its own thread; this thread acts as the message thread and only waits.
    auto capture = std::async (std::launch::async, [this] {
        const auto udp = frames::udp (hostA, hostB, 5000, 5001, 20);
        const auto icmp = frames::icmp (hostA, hostB, 8);
        for (int i = 0; i < framesPerProtocol; ++i)
        {
            parser.parsePacket (++frameNumber, frames::header (udp), udp.data());
            parser.parsePacket (++frameNumber, frames::header (icmp), icmp.data());
        }
    });

    // This thread is the message thread and dispatches nothing meanwhile.
    ASSERT_EQ (capture.wait_for (std::chrono::seconds (120)), std::future_status::ready)
        << "the capture thread waited for the message thread";

    const auto tapped = tap.get();
    // Each frame produces exactly one text.
    ASSERT_EQ (tapped.size(), (size_t) (2 * framesPerProtocol));
    // Only UDP and ICMP were fed, 20000 each.
    EXPECT_TRUE (countLabelsReach ({ "0", "0", juce::String (framesPerProtocol), juce::String (framesPerProtocol) }));

    // Far more than the view keeps waited: it shows the first text, then drops the backlog.
    auto* editor = dynamic_cast<juce::TextEditor*> (textOutput.getChildComponent (0));
    ASSERT_NE (editor, nullptr);
    // Wait up to two seconds for the first text, then 500 ms more so any backlog that was not
    // dropped would show up.
    for (int i = 0; i < 100 && editor->getText().isEmpty(); ++i)
        runMessageLoopFor (20);
    runMessageLoopFor (500);
    juce::String firstText (tapped.front());
    // The tapped text may end lines with CR LF while the editor holds plain LF, so both sides are
    // normalised and trimmed.
    EXPECT_EQ (editor->getText().trimEnd(), firstText.replace ("\r\n", "\n").trimEnd());

    parser.captureStopped();
    textOutput.setActive (false);
    parser.setTextTap (nullptr);
}

TEST_F (PacketUITest, RateLabelsShowTwoDecimalsAndFeedTheGraph)
{
    PPSData data;
    data.total = 999.0f;
    data.arp = 0.0f;
    data.tcp = 2.5f;
    data.udp = 3.456f;
    data.icmp = 1500.0f;

    // Selected and running, so the graph takes the rates it is sent.
    graph.isSelected (true);
    graph.isSnifferRunning (true);
    panel->updateLabels (data);

    EXPECT_EQ (Access::ppsLabel (*panel, 0).getText(), "ARP PPS 0.00");
    EXPECT_EQ (Access::ppsLabel (*panel, 1).getText(), "TCP PPS 2.50");
    // Rounded to two decimals: 3.456 shows as 3.46.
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
    // A strongly drawn pixel on the top row is where the ICMP line reaches.
    EXPECT_GT (image.getPixelAt (43, 0).getAlpha(), 100);
}

TEST_F (PacketUITest, LayoutStacksButtonsAndFourRows)
{
    // Two 48-pixel buttons 20 pixels apart, centred on 300: 242 to 290 and 310 to 358.
    EXPECT_EQ (Access::startButton (*panel).getBounds(), juce::Rectangle<int> (242, 12, 48, 48));
    EXPECT_EQ (Access::stopButton (*panel).getBounds(), juce::Rectangle<int> (310, 12, 48, 48));

    for (int k = 0; k < 4; ++k)
    {
        // Four 150-pixel columns fill the 600-pixel width; rows start at 68, 96 and 124, 28 apart,
        // with the box at 156.
        EXPECT_EQ (Access::protocolLabel (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 68, 150, 24));
        EXPECT_EQ (Access::countLabel (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 96, 150, 24));
        EXPECT_EQ (Access::ppsLabel (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 124, 150, 24));
        EXPECT_EQ (Access::waveformBox (*panel, k).getBounds(), juce::Rectangle<int> (150 * k, 156, 150, 30));
    }
}

TEST_F (PacketUITest, DestroyedPanelIsNoLongerTheParsersListener)
{
    // The panel's destructor has to remove it from the parser's listeners.
    panel.reset();

    PacketData data;
    data.protocol = 1;
    data.ttl = 64;
    data.payloadLength = 10;
    parser.routeData (1, data);  // would report the count to freed memory
    parser.timerCallback (PacketParser::rateTimer);
    runMessageLoopFor (50);
    // Passing here means the calls above ran without touching the destroyed panel.
    SUCCEED();
}

TEST_F (PacketUITest, StartButtonComesBackOnlyAfterTheStopLockOut)
{
    NetworkInfo info;
    // An opened capture file lets the start succeed.
    ASSERT_EQ (sniffer.openFile (QUORBEL_SOURCE_DIR "/tests/data/capture/traffic.pcap", "", &info), PacketSniffer::success);
    auto& start = Access::startButton (*panel);
    auto& stop = Access::stopButton (*panel);
    feed (frames::arp (1, hostA, hostB), 1000);
    ASSERT_TRUE (countLabelsReach ({ "1000", "0", "0", "0" }));

    start.triggerClick();
    runMessageLoopFor (100);
    EXPECT_TRUE (recorder.alerts.empty());
    EXPECT_FALSE (start.isEnabled());
    EXPECT_TRUE (stop.isEnabled());
    // The old count is gone; the file's own ARP frames may already be counted again.
    EXPECT_NE (Access::countLabel (*panel, 0).getText(), "1000");

    stop.triggerClick();
    // After stopping, both buttons stay disabled for a lock-out period.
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
    // Makes sure the session has ended before the fixture tears down the sniffer.
    EXPECT_TRUE (sniffer.waitForSessionEnd (5000));
}
