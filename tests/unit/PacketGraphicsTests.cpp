/*
 * Exercises the live packet view and its blobs: how each packet's blob is sized, how fast it
 * rises, what its label and colour are, when it leaves the view, and what turning the view off and
 * on does. The view keeps a sizing statistic across packets. The first randomlySizedBlobs sized
 * packets after a reset get random sides. Later packets are scaled against the largest payload
 * seen so far. Most tests feed packets through newPacket and read the resulting blobs back with
 * getBlobs. The access struct lets them check the statistics and step the animation one frame at a
 * time.
 */
#include <gtest/gtest.h>

#include <map>

#include "views/PacketBlob.h"
#include "views/PacketGraphicsComponent.h"

// Gives the tests the view's largest payload seen, its count of randomly sized blobs and its timer
// state, and lets them run one animation frame without a real timer.
struct PacketGraphicsTestAccess
{
    static int largestSize (const PacketGraphicsComponent& v) { return v.largestSize; }
    static int randomSizeCount (const PacketGraphicsComponent& v) { return v.randomSizeCount; }
    static void frame (PacketGraphicsComponent& v) { v.timerCallback(); }
    static bool animating (const PacketGraphicsComponent& v) { return v.isTimerRunning(); }
};

namespace
{
    using Access = PacketGraphicsTestAccess;

    // Builds a packet record with only the three fields the view reads. Protocol codes in these
    // tests are 0 ARP, 1 TCP, 2 UDP and 3 ICMP.
    PacketData packet (int protocol, int ttl, int payloadLength)
    {
        PacketData d;
        d.protocol = protocol;
        d.ttl = ttl;
        d.payloadLength = payloadLength;
        return d;
    }

    // ARP packets carry no time-to-live or payload, so both are -1.
    PacketData arp() { return packet (0, -1, -1); }
    PacketData tcp (int payloadLength, int ttl = 64) { return packet (1, ttl, payloadLength); }

    int newestSide (const PacketGraphicsComponent& view) { return view.getBlobs().getLast()->getWidth(); }

    // Sizes the next packet and returns its blob's side, leaving no blob behind.
    int sideFor (PacketGraphicsComponent& view, PacketData data)
    {
        // Clearing the view afterwards matters when many sizes are probed in a row, because the
        // view holds at most maximumBlobs blobs and a full view drops new packets.
        view.newPacket (data);
        const auto side = newestSide (view);
        view.setActive (false);
        return side;
    }

    struct PacketGraphicsTest : ::testing::Test
    {
        // The 695-pixel height is the bottom edge that new blobs are born on in the birth test.
        PacketGraphicsTest() { view.setBounds (0, 0, 600, 695); }

        void useUpRandomSizes (int payloadLength)
        {
            // After this many TCP packets the random phase is over, so the next sized packet is
            // scaled against the largest payload seen.
            for (int i = 0; i < PacketGraphicsComponent::randomlySizedBlobs; ++i)
                view.newPacket (tcp (payloadLength));
            view.setActive (false);
        }

        PacketGraphicsComponent view;
    };
}

TEST_F (PacketGraphicsTest, FirstTwentySizedPacketsAfterResetAreRandomThenScaledAgainstLargest)
{
    // A payload of 2000 hidden among the random ones still counts as the largest seen.
    for (int i = 0; i < PacketGraphicsComponent::randomlySizedBlobs; ++i)
    {
        view.newPacket (tcp (i == 7 ? 2000 : 1000));
        EXPECT_GE (newestSide (view), 5);
        EXPECT_LE (newestSide (view), 149);
    }
    view.setActive (false);

    // The expected sides follow 150 × payload ÷ largest, truncated and raised to at least 5. For
    // example, 1000 against 2000 gives 75, and 2000 against 2000 gives 150.
    EXPECT_EQ (sideFor (view, tcp (1000)), 75);
    EXPECT_EQ (sideFor (view, tcp (2000)), 150);
    EXPECT_EQ (sideFor (view, tcp (10)), 5);  // 0.75 rounds up to the minimum

    view.reset();
    // A reset clears both statistics, so the random phase starts again with the next sized packet.
    EXPECT_EQ (Access::largestSize (view), 0);
    EXPECT_EQ (Access::randomSizeCount (view), 0);
    view.newPacket (tcp (1000));
    EXPECT_EQ (Access::randomSizeCount (view), 1);
}

TEST_F (PacketGraphicsTest, ArpIsAlwaysFiftyAndDoesNotCountAsRandomlySized)
{
    // ARP has no payload, so it gets a fixed side. It neither advances the random count nor feeds
    // the largest size.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (sideFor (view, arp()), 50);
    EXPECT_EQ (Access::randomSizeCount (view), 0);
    EXPECT_EQ (Access::largestSize (view), 0);

    useUpRandomSizes (100);
    EXPECT_EQ (sideFor (view, arp()), 50);
}

TEST_F (PacketGraphicsTest, PayloadsAreCappedAtTheLargestIpLength)
{
    useUpRandomSizes (0);
    // The largest payload seen is 0 here, yet the side still comes out at the minimum of 5.
    EXPECT_EQ (sideFor (view, tcp (0)), 5);  // nothing but empty payloads seen: no division by zero

    // A payload of 70000 is capped at 65535 before it is scaled and before it is stored as the
    // largest.
    EXPECT_EQ (sideFor (view, tcp (70000)), 150);
    EXPECT_EQ (Access::largestSize (view), 65535);
    // 150 × 32767 ÷ 65535 is just under 75, so truncation gives 74.
    EXPECT_EQ (sideFor (view, tcp (32767)), 74);  // against 65535, not 70000
    EXPECT_EQ (sideFor (view, tcp (-20)), 5);     // a lying IP length still gives a drawable blob
}

TEST_F (PacketGraphicsTest, FullViewDropsFurtherPacketsWithoutTouchingTheStatistics)
{
    for (int i = 0; i < PacketGraphicsComponent::maximumBlobs; ++i)
        view.newPacket (arp());
    // Fifty ARP blobs fill the view, so the next packet is refused before it is sized.
    ASSERT_EQ (view.getBlobs().size(), 50);

    view.newPacket (tcp (60000));
    EXPECT_EQ (view.getBlobs().size(), 50);
    EXPECT_EQ (view.getNumChildComponents(), 50);
    EXPECT_EQ (Access::largestSize (view), 0);
    EXPECT_EQ (Access::randomSizeCount (view), 0);
}

TEST_F (PacketGraphicsTest, RisingSpeedFollowsTimeToLive)
{
    // The rise speed is dy = -2 - 10 × ttl ÷ 64, held at -12 for any ttl above 64. For example,
    // ttl 48 gives -2 - 7.5 = -9.5.
    const std::map<int, float> expectedDy { { 0, -2.0f }, { 32, -7.0f }, { 48, -9.5f }, { 64, -12.0f }, { 65, -12.0f }, { 255, -12.0f } };
    for (auto [ttl, dy] : expectedDy)
    {
        PacketBlob blob ({ 100.0f, 100.0f }, 50, tcp (10, ttl), {});
        EXPECT_FLOAT_EQ (blob.getVelocity().y, dy) << "ttl " << ttl;
        // The sideways drift stays within [-2, 2) whatever the ttl.
        EXPECT_GE (blob.getVelocity().x, -2.0f);
        EXPECT_LT (blob.getVelocity().x, 2.0f);
    }

    for (int i = 0; i < 20; ++i)
    {
        // With no ttl, an ARP blob's rise speed is random, so only its range is checked, over
        // twenty draws.
        PacketBlob blob ({ 100.0f, 100.0f }, 50, arp(), {});
        EXPECT_GE (blob.getVelocity().y, -12.0f);
        EXPECT_LE (blob.getVelocity().y, -2.0f);
    }
}

TEST_F (PacketGraphicsTest, BlobIsBornAtTheBottomEdgeAlreadyOneStepUp)
{
    // A ttl of 0 gives dy = -2, so a centre at 695 - 2 shows the blob started on the bottom edge
    // and was moved one step at birth.
    view.newPacket (tcp (10, 0));
    const auto& blob = *view.getBlobs().getFirst();
    const auto centre = blob.getExactCentre();

    EXPECT_FLOAT_EQ (centre.y, 695.0f - 2.0f);
    // Taking one step back along the velocity gives the birth x, which must lie inside the
    // 600-pixel width.
    EXPECT_GE (centre.x - blob.getVelocity().x, 0.0f);
    EXPECT_LT (centre.x - blob.getVelocity().x, 600.0f);
    EXPECT_EQ (blob.getBounds().getCentre(), juce::Point<int> ((int) centre.x, (int) centre.y));
    EXPECT_EQ (blob.getParentComponent(), &view);
}

TEST_F (PacketGraphicsTest, LabelShowsFromThirtyPixelsAndFromFortyForIcmp)
{
    struct Case
    {
        int protocol;
        int size;
        bool shown;
        const char* label;
    };
    // A label shows from a side of 30, or from 40 for ICMP. An unknown protocol has an empty label
    // but still counts as shown. A side of 1 is widened to 4 pixels.
    const Case cases[] {
        { 1, 30, true, "TCP" },
        { 1, 29, false, "TCP" },
        { 0, 30, true, "ARP" },
        { 2, 29, false, "UDP" },
        { 3, 39, false, "ICMP" },
        { 3, 40, true, "ICMP" },
        { 1, 1, false, "TCP" },
        { 7, 100, true, "" },
    };

    for (const auto& c : cases)
    {
        PacketBlob blob ({ 50.0f, 50.0f }, c.size, packet (c.protocol, 10, 10), {});
        EXPECT_EQ (blob.isLabelShown(), c.shown) << c.protocol << " at " << c.size;
        EXPECT_EQ (blob.getLabel(), juce::String (c.label));
        EXPECT_EQ (blob.getWidth(), juce::jmax (c.size, 4));
    }
}

TEST_F (PacketGraphicsTest, BlobsKeepTheColourTheyWereBornWith)
{
    // The first blob is born before the colour change. It keeps the default TCP colour, while the
    // blob born after the change takes orange.
    view.newPacket (tcp (10));
    view.setColourAtIndex (1, juce::Colours::orange);
    view.newPacket (tcp (10));
    view.newPacket (packet (3, 10, 10));

    EXPECT_EQ (view.getBlobs()[0]->getColour(), juce::Colours::midnightblue);
    EXPECT_EQ (view.getBlobs()[1]->getColour(), juce::Colours::orange);
    EXPECT_EQ (view.getBlobs()[2]->getColour(), juce::Colours::white);

    // Protocol 9 has no entry in a one-colour table, so the blob gets a default-constructed
    // colour.
    PacketBlob unknown ({ 0.0f, 0.0f }, 50, packet (9, 10, 10), { juce::Colours::red });
    EXPECT_EQ (unknown.getColour(), juce::Colour());
}

TEST_F (PacketGraphicsTest, BlobsLeaveInTheFrameTheirCentreCrossesAnEdge)
{
    // A tall narrow view so that blobs leave across the top and both sides.
    view.setBounds (0, 0, 40, 900);
    // Alternating ARP blobs with TCP blobs of ttl 0 to 49 mixes random and fixed rise speeds, so
    // the blobs reach different edges.
    for (int i = 0; i < PacketGraphicsComponent::maximumBlobs; ++i)
        view.newPacket (i % 2 == 0 ? arp() : tcp (10, i));

    std::map<const PacketBlob*, juce::Point<float>> next;
    int edgesSeen[3] {};  // top, left, right

    for (int frame = 0; frame < 1000 && ! view.getBlobs().isEmpty(); ++frame)
    {
        next.clear();
        // Each centre is predicted before the frame. A blob must be removed in exactly the frame
        // where that predicted centre falls outside [0, 40) × [0, 900).
        for (auto* b : view.getBlobs())
            next[b] = b->getExactCentre() + b->getVelocity();

        Access::frame (view);

        for (auto [blob, centre] : next)
        {
            const bool outside = centre.x < 0 || centre.x >= 40 || centre.y < 0 || centre.y >= 900;
            EXPECT_EQ (view.getBlobs().contains (blob), ! outside) << "frame " << frame;
            if (outside)
                ++edgesSeen[centre.y < 0 ? 0 : (centre.x < 0 ? 1 : 2)];
        }
    }

    EXPECT_TRUE (view.getBlobs().isEmpty());
    EXPECT_EQ (view.getNumChildComponents(), 0);
    EXPECT_GT (edgesSeen[1] + edgesSeen[2], 0);

    // Shrinking the view pushes the survivors' centres past the right edge at once.
    view.setBounds (0, 0, 600, 600);
    for (int i = 0; i < 5; ++i)
        view.newPacket (arp());
    // At zero width every centre lies at x ≥ 0 = width, so one frame removes all five blobs.
    view.setSize (0, 600);
    Access::frame (view);
    EXPECT_TRUE (view.getBlobs().isEmpty());
}

TEST_F (PacketGraphicsTest, DeactivationStopsTheAnimationAndEmptiesTheViewButKeepsStatistics)
{
    view.setActive (true);
    EXPECT_TRUE (view.isActive());
    EXPECT_TRUE (Access::animating (view));

    for (int i = 0; i < 5; ++i)
        view.newPacket (tcp (300));
    // Deactivation removes the blobs and stops the timer. The sizing statistics stay: five random
    // sizes and a largest payload of 300.
    view.setActive (false);

    EXPECT_FALSE (view.isActive());
    EXPECT_FALSE (Access::animating (view));
    EXPECT_EQ (view.getNumChildComponents(), 0);
    EXPECT_EQ (Access::randomSizeCount (view), 5);
    EXPECT_EQ (Access::largestSize (view), 300);

    view.setActive (true);
    EXPECT_TRUE (view.getBlobs().isEmpty());
}

TEST_F (PacketGraphicsTest, ColourTableIgnoresUnknownIndexesAndTellsItsOneListener)
{
    struct Recorder final : PacketGraphicsComponent::Listener
    {
        void colourChanged (int index, juce::Colour colour) override { calls.add ({ index, colour }); }
        juce::Array<std::pair<int, juce::Colour>> calls;
    } first, second;

    EXPECT_EQ (view.getColourAtIndex (0), juce::Colours::maroon);
    EXPECT_EQ (view.getColourAtIndex (2), juce::Colours::darkgreen);
    EXPECT_EQ (view.getColourAtIndex (4), juce::Colours::white);
    // Indexes 4 and -1 both read as white, yet setting a colour at either is ignored, with no
    // notification.
    EXPECT_EQ (view.getColourAtIndex (-1), juce::Colours::white);

    view.setColourAtIndex (2, juce::Colours::pink);  // no listener yet
    EXPECT_EQ (view.getColourAtIndex (2), juce::Colours::pink);

    view.setListener (&first);
    // Only one listener is held, and setting a second replaces the first.
    view.setListener (&second);
    view.setColourAtIndex (4, juce::Colours::red);
    view.setColourAtIndex (-1, juce::Colours::red);
    view.setColourAtIndex (3, juce::Colours::red);

    EXPECT_TRUE (first.calls.isEmpty());
    ASSERT_EQ (second.calls.size(), 1);
    EXPECT_EQ (second.calls[0].first, 3);
    EXPECT_EQ (second.calls[0].second, juce::Colours::red);

    // Removing a listener has an effect only when it is the current one. After second is removed,
    // further changes notify no one.
    view.removeListener (&first);  // not the current one: no effect
    view.setColourAtIndex (0, juce::Colours::blue);
    EXPECT_EQ (second.calls.size(), 2);
    view.removeListener (&second);
    view.setColourAtIndex (0, juce::Colours::green);
    EXPECT_EQ (second.calls.size(), 2);
}

TEST_F (PacketGraphicsTest, BlobPaintsItsCircleAndLabel)
{
    juce::Array<juce::Colour> table { juce::Colours::black, juce::Colours::midnightblue };
    // With this table, the TCP blob takes midnightblue from index 1. A 60-pixel blob shows its
    // label, since 60 is at least 30.
    PacketBlob blob ({ 50.0f, 50.0f }, 60, tcp (10), table);
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        juce::Graphics g (image);
        blob.paintEntireComponent (g, false);
    }

    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);  // outside the circle
    // Pixel (10, 30) lies on the middle row inside the circle, away from the label.
    EXPECT_EQ (image.getPixelAt (10, 30), juce::Colours::midnightblue);

    int lightPixels = 0;  // the label is drawn in the contrasting colour
    for (int x = 15; x < 45; ++x)
        for (int y = 20; y < 40; ++y)
            lightPixels += image.getPixelAt (x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT (lightPixels, 10);
}
