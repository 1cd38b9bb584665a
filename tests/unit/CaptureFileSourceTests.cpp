// A capture file as the window's source: chosen, dropped or given, refused with its reason while
// the source before it stays, played to its end as a session that ends like a stop, at the
// chosen speed and looping on request.

#include <gtest/gtest.h>

#include <fstream>

#include "app/MainComponent.h"
#include "pages/NetworkSettingsComponent.h"
#include "pages/PacketUI.h"
#include "support/ComponentTestSupport.h"
#include "support/PacketUITestAccess.h"
#include "support/ProgramParts.h"

namespace
{
    // QUORBEL_SOURCE_DIR anchors the fixture paths in the source tree, so the checked-in captures
    // are found wherever the test runs.
    const juce::File fixtures (QUORBEL_SOURCE_DIR "/tests/data/capture");
    const juce::File trafficPcap = fixtures.getChildFile ("traffic.pcap");
    const juce::File trafficPcapng = fixtures.getChildFile ("traffic.pcapng");

    struct CaptureFileSourceTest : ::testing::Test,
                                   ProgramParts
    {
        AlertRecorder alerts;
        // The window is built from the parts that ProgramParts supplies. The references below are
        // initialised after it, in declaration order, and find their controls inside it.
        std::unique_ptr<MainContentComponent> content = std::make_unique<MainContentComponent> (audio, sniffer, parser, packetGraphics, textOutput);
        TabbedApplication& tabs = findDescendant<TabbedApplication> (*content);
        NetworkSettingsComponent& panel = findDescendant<NetworkSettingsComponent> (*tabs.getTabContentComponent (1));
        PacketUI& packetUI = findDescendant<PacketUI> (*tabs.getTabContentComponent (0));
        // Controls are picked by their position among the panel's children: the second combo box
        // is the device list, the last combo box is the speed list, and the first text button is
        // Apply.
        juce::ComboBox& deviceBox = findDescendant<juce::ComboBox> (panel, 1);
        juce::ComboBox& speedBox = *findDescendants<juce::ComboBox> (panel).back();
        juce::ToggleButton& loopButton = findDescendant<juce::ToggleButton> (panel);
        juce::TextEditor& filterEditor = findDescendant<juce::TextEditor> (panel);
        juce::TextButton& applyButton = findDescendant<juce::TextButton> (panel, 0);

        CaptureFileSourceTest()
        {
            // Runs the message loop briefly so that startup work posted to it finishes before the
            // alerts are cleared.
            runMessageLoopFor (50);
            alerts.alerts.clear();  // a device that fails to open here is not what these tests look at
        }

        ~CaptureFileSourceTest() override
        {
            // Stops any session and waits up to two seconds for it to end before the window and
            // the parts are destroyed.
            sniffer.setSnifferState (false);
            sniffer.waitForSessionEnd (2000);
        }

        juce::ImageButton& startButton() { return PacketUITestAccess::startButton (packetUI); }
        juce::ImageButton& stopButton() { return PacketUITestAccess::stopButton (packetUI); }

        // Runs the message loop until the condition holds; false after the time-out.
        template <typename Condition>
        bool dispatchUntil (Condition condition, int timeoutMilliseconds = 5000)
        {
            // Polls in 20 ms steps. The condition is checked once more after the last step, so one
            // that became true during that step still counts.
            for (int waited = 0; waited < timeoutMilliseconds && ! condition(); waited += 20)
                runMessageLoopFor (20);
            return condition();
        }

        void expectSource (const juce::File& file)
        {
            // A source is in place when the panel holds the file, the device box shows the file's
            // name, and the sniffer is ready to start.
            EXPECT_EQ (panel.getCaptureFile(), file);
            EXPECT_EQ (deviceBox.getText(), file.getFileName());
            EXPECT_TRUE (sniffer.isSnifferInitialised());
        }
    };

    struct ScratchFile
    {
        explicit ScratchFile (const std::string& contents)
            : file (juce::File::createTempFile (".pcap"))
        {
            // The unnamed stream is flushed and closed at the end of this statement, before the
            // test opens the file.
            std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << contents;
        }
        ~ScratchFile() { file.deleteFile(); }
        const juce::File file;
    };
}

TEST_F (CaptureFileSourceTest, ChosenOrDroppedFileBecomesTheSourceAndABadOneLeavesItInPlace)
{
    ASSERT_TRUE (content->openCaptureFile (trafficPcap));
    expectSource (trafficPcap);
    EXPECT_TRUE (alerts.alerts.empty());

    // A drop anywhere on the window takes the file the same way.
    EXPECT_TRUE (content->isInterestedInFileDrag ({ trafficPcapng.getFullPathName() }));
    // An empty drop list is not taken.
    EXPECT_FALSE (content->isInterestedInFileDrag ({}));
    content->filesDropped ({ trafficPcapng.getFullPathName() }, 300, 300);
    expectSource (trafficPcapng);

    const ScratchFile text ("just some text, long enough to fill a capture file header\n");
    struct Case
    {
        const char* what;
        juce::File file;
        const char* reason;
    };
    const Case cases[] = {
        { "missing", fixtures.getChildFile ("no-such.pcap"), "Couldn't read capture file " },
        { "not a capture", text.file, "Couldn't read capture file " },
        { "not Ethernet", fixtures.getChildFile ("cooked.pcap"), "not Ethernet" },
    };
    // Each bad file goes through both routes. Choosing it returns false, but a drop has no result,
    // so the alert is the drop's only sign of failure.
    for (const bool dropped : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (dropped ? ", dropped" : ", chosen"));
            alerts.alerts.clear();
            if (dropped)
                content->filesDropped ({ c.file.getFullPathName() }, 10, 10);
            else
                EXPECT_FALSE (content->openCaptureFile (c.file));

            ASSERT_EQ (alerts.alerts.size(), 1u);
            EXPECT_EQ (alerts.alerts[0].title, "Error");
            // The alert must give both the reason and the full path of the refused file.
            EXPECT_TRUE (alerts.alerts[0].message.contains (c.reason)) << alerts.alerts[0].message;
            EXPECT_TRUE (alerts.alerts[0].message.contains (c.file.getFullPathName())) << alerts.alerts[0].message;
            expectSource (trafficPcapng);
        }
    }
}

TEST_F (CaptureFileSourceTest, FilterAppliesToTheFileAndADeviceReturnsToLiveCapture)
{
    ASSERT_TRUE (content->openCaptureFile (trafficPcap));
    // Apply starts disabled because nothing has changed since the file was opened.
    EXPECT_FALSE (applyButton.isEnabled());

    const auto applyFilter = [this] (const juce::String& filter) {
        filterEditor.setText (filter, false);
        // Typing the filter and pressing Return must enable Apply once the message loop has run.
        filterEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        runMessageLoopFor (20);
        EXPECT_TRUE (applyButton.isEnabled());
        panel.buttonClicked (&applyButton);
    };

    applyFilter ("tcp port");
    ASSERT_EQ (alerts.alerts.size(), 1u);
    EXPECT_TRUE (alerts.alerts[0].message.startsWith ("Couldn't parse filter tcp port")) << alerts.alerts[0].message;
    // A filter that does not parse is refused, and the file stays the source.
    expectSource (trafficPcap);

    alerts.alerts.clear();
    applyFilter ("udp");
    EXPECT_TRUE (alerts.alerts.empty());
    expectSource (trafficPcap);

    if (deviceBox.getNumItems() == 0)
        GTEST_SKIP() << "libpcap lists no device here";
    // Choosing the first device and applying returns to live capture: the file is cleared and the
    // box shows that device's name.
    deviceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_TRUE (applyButton.isEnabled());
    panel.buttonClicked (&applyButton);
    EXPECT_EQ (panel.getCaptureFile(), juce::File());
    EXPECT_EQ (deviceBox.getText(), deviceBox.getItemText (0));
}

TEST_F (CaptureFileSourceTest, TheEndOfTheFileEndsTheSessionAsAStopAndItPlaysAgain)
{
    ASSERT_TRUE (content->openCaptureFile (trafficPcap));
    ASSERT_EQ (speedBox.getNumItems(), 4);
    // The speeds read 1x, 2x, 4x and 8x, each item being two to the power of its index.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (speedBox.getItemText (i), juce::String (1 << i) + "x");
    speedBox.setSelectedId (NetworkSettingsComponent::speed8x, juce::sendNotificationSync);

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE (round);
        // Start is enabled only once the previous session has wound down. Two rounds show that the
        // file plays again after it has ended.
        ASSERT_TRUE (dispatchUntil ([this] { return startButton().isEnabled(); }));
        packetUI.buttonClicked (&startButton());
        EXPECT_TRUE (stopButton().isEnabled());

        // 1.6 s of traffic at eight times its pace.
        ASSERT_TRUE (dispatchUntil ([this] { return ! stopButton().isEnabled(); }, 3000));
        EXPECT_TRUE (sniffer.waitForSessionEnd (1000));
        EXPECT_TRUE (sniffer.isSnifferInitialised()) << "the file is ready to play again";
        EXPECT_TRUE (alerts.alerts.empty());
    }
}

TEST_F (CaptureFileSourceTest, LoopPlaysTheFileUntilTurnedOff)
{
    ASSERT_TRUE (content->openCaptureFile (trafficPcap));
    speedBox.setSelectedId (NetworkSettingsComponent::speed8x, juce::sendNotificationSync);
    loopButton.setToggleState (true, juce::sendNotificationSync);

    packetUI.buttonClicked (&startButton());
    runMessageLoopFor (1500);  // several passes of the file
    EXPECT_TRUE (stopButton().isEnabled());
    // A zero wait reports whether the session has already ended; while looping it must still be
    // running.
    EXPECT_FALSE (sniffer.waitForSessionEnd (0));

    // Turning looping off lets the pass in progress run out and end the session.
    loopButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (dispatchUntil ([this] { return ! stopButton().isEnabled(); }, 3000));
}

// A damaged file opens, plays up to its damage, then says what happened.
TEST_F (CaptureFileSourceTest, DamageFoundDuringPlayIsReported)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (trafficPcap.loadFileAsData (bytes));
    // Only the last 20 bytes are removed, so the file header is whole and opening succeeds. The
    // damage is met only during playback.
    const ScratchFile cut (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize() - 20));
    ASSERT_TRUE (content->openCaptureFile (cut.file));
    speedBox.setSelectedId (NetworkSettingsComponent::speed8x, juce::sendNotificationSync);

    packetUI.buttonClicked (&startButton());
    ASSERT_TRUE (dispatchUntil ([this] { return ! alerts.alerts.empty(); }, 3000));
    EXPECT_EQ (alerts.alerts[0].title, "Error");
    EXPECT_TRUE (alerts.alerts[0].message.contains (cut.file.getFullPathName())) << alerts.alerts[0].message;
    // The damage ended the session, so Stop is disabled again.
    EXPECT_FALSE (stopButton().isEnabled());
}
