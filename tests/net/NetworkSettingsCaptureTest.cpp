// The network panel driving a real capture on veth pairs into namespaces of the test's own.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "pages/NetworkSettingsComponent.h"
#include "support/ComponentTestSupport.h"
#include "support/RecordingCaptureSink.h"
#include "support/TestNetwork.h"

namespace
{
    using namespace std::chrono_literals;

    // ICMP frames that carry the given IPv4 address.
    int icmpFramesWith (const std::vector<RecordingCaptureSink::Frame>& frames, const std::string& dottedQuad)
    {
        in_addr address {};
        // inet_pton stores the address in network byte order, the order it has inside a frame, so
        // the four bytes can be searched for as they stand.
        inet_pton (AF_INET, dottedQuad.c_str(), &address);
        const auto* bytes = reinterpret_cast<const uint8_t*> (&address);
        return (int) std::count_if (frames.begin(), frames.end(), [&] (const RecordingCaptureSink::Frame& f) {
            // A frame counts once if the address appears anywhere in it, whether as source,
            // destination or payload. One ping exchange with the peer therefore yields two frames:
            // the request and the reply.
            return f.ipProtocol() == 1 && std::search (f.bytes.begin(), f.bytes.end(), bytes, bytes + 4) != f.bytes.end();
        });
    }

    class NetworkSettingsCaptureTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
            // The networks exist before the sniffer, which lists the devices once.
            first = std::make_unique<TestNetwork>();
            second = std::make_unique<TestNetwork>();
            sniffer = std::make_unique<PacketSniffer> (sink);
            panel = std::make_unique<NetworkSettingsComponent> (audio, *sniffer);
            // The panel gets time to settle, and alerts raised while it was built are dropped, so
            // each test sees only the alerts its own steps cause.
            runMessageLoopFor (50);
            alerts.alerts.clear();
        }

        void TearDown() override
        {
            // The order reverses construction: the panel is built on the sniffer and goes first,
            // and both networks outlive the sniffer that captures on them.
            panel.reset();
            sniffer.reset();
            second.reset();
            first.reset();
        }

        // Chooses a device and a filter the way a user does, then presses Apply.
        void apply (const std::string& device, const juce::String& filter)
        {
            // The second combo box in depth-first order takes the device, and the synchronous
            // notification lets the panel react before the filter is typed.
            findDescendant<juce::ComboBox> (*panel, 1).setText (device, juce::sendNotificationSync);
            auto& editor = findDescendant<juce::TextEditor> (*panel);
            editor.setText (filter, false);
            // setText was told to send no change message, so pressing Return is what commits the
            // filter to the panel.
            editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            runMessageLoopFor (20);
            auto& applyButton = findDescendant<juce::TextButton> (*panel);
            // If the panel has not enabled Apply, the assertion returns from this helper before
            // the click.
            ASSERT_TRUE (applyButton.isEnabled());
            applyButton.triggerClick();
            runMessageLoopFor (50);
        }

        bool waitForIcmp (const TestNetwork& net, int count)
        {
            const auto peer = net.peerAddress();
            // Waits up to three seconds for the count to be reached. The count covers everything
            // the sink has recorded, so later calls pass the running total.
            return sink.waitFor ([&] (const auto& s) { return icmpFramesWith (s.framesUnlocked(), peer) >= count; }, 3s);
        }

        // Declared first, so it is constructed before the panel and destroyed after it, and every
        // alert the panel raises is recorded.
        AlertRecorder alerts;
        RecordingCaptureSink sink;
        Audio audio { false };
        std::unique_ptr<TestNetwork> first, second;
        std::unique_ptr<PacketSniffer> sniffer;
        std::unique_ptr<NetworkSettingsComponent> panel;
    };
}  // namespace

TEST_F (NetworkSettingsCaptureTest, ApplyingAnotherDeviceDuringCaptureMovesTheCaptureOver)
{
    apply (first->hostDevice(), "icmp");
    ASSERT_TRUE (alerts.withTitle ("Error").empty());
    sniffer->setSnifferState (true);
    ASSERT_TRUE (first->ping (1));
    ASSERT_TRUE (waitForIcmp (*first, 2));

    apply (second->hostDevice(), "icmp");
    EXPECT_TRUE (alerts.withTitle ("Error").empty());
    ASSERT_TRUE (second->ping (2));
    // Two pings on the second network make four frames carrying its peer address, and these can
    // only have been captured after the switch.
    EXPECT_TRUE (waitForIcmp (*second, 4)) << "the running capture continues on the applied device";
    // No statistics have reached the sink, which the test takes to mean the switch did not end the
    // session.
    EXPECT_TRUE (sink.stats().empty()) << "in the same session";

    sniffer->setSnifferState (false);
    EXPECT_TRUE (sniffer->waitForSessionEnd (3000)) << "the capture thread still answers a stop";
}

TEST_F (NetworkSettingsCaptureTest, AnInvalidFilterAppliedDuringCaptureIsReportedAndStopsCapture)
{
    apply (first->hostDevice(), "");
    sniffer->setSnifferState (true);
    ASSERT_TRUE (first->ping (1));
    ASSERT_TRUE (waitForIcmp (*first, 2));
    const auto stopsBefore = sink.stopCount();

    // This is incomplete libpcap filter syntax, so applying it fails while capture is running.
    apply (first->hostDevice(), "tcp port");

    const auto errors = alerts.withTitle ("Error");
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (errors[0].message, "Couldn't parse filter tcp port");
    // Exactly one stop reaches the sink for the failed apply.
    EXPECT_EQ (sink.stopCount(), stopsBefore + 1);
    EXPECT_TRUE (sniffer->waitForSessionEnd (3000));
    EXPECT_FALSE (sniffer->isSnifferInitialised());
    EXPECT_FALSE (findDescendant<juce::TextButton> (*panel).isEnabled()) << "the failed choice counts as applied";
}

TEST_F (NetworkSettingsCaptureTest, ChoosingTheDeviceAgainAfterAFileReturnsToLiveCapture)
{
    apply (first->hostDevice(), "icmp");
    // Opening a file moves the panel's source away from the live device.
    ASSERT_TRUE (panel->openCaptureFile (juce::File (QUORBEL_SOURCE_DIR "/tests/data/capture/traffic.pcap")));
    sniffer->setLooping (true);
    sniffer->setSnifferState (true);
    ASSERT_TRUE (sink.waitFor ([] (const auto& s) { return s.framesUnlocked().size() >= 4; }, 3s)) << "the file's icmp frames";

    apply (first->hostDevice(), "icmp");  // the same device as before the file
    EXPECT_TRUE (alerts.withTitle ("Error").empty());
    // Applying the device resets the capture file to an empty juce::File.
    EXPECT_EQ (panel->getCaptureFile(), juce::File());
    ASSERT_TRUE (first->ping (2));
    // Two pings add four frames carrying the first network's peer address.
    EXPECT_TRUE (waitForIcmp (*first, 4)) << "live frames from the device";

    sniffer->setSnifferState (false);
    EXPECT_TRUE (sniffer->waitForSessionEnd (3000));
}
