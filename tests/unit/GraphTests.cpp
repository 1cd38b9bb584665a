/*
 * Tests GraphComponent, a scrolling plot of four packet rates, by reaching into its members
 * through GraphTestAccess. The fixture lays the graph out at 600 by 260 against a colour table.
 * Each test starts capture, feeds rates with newGraphData and calls the timer callback by hand, so
 * each tick adds an exact number of points. Only one test runs the real timer. The tests cover
 * layout, the mapping of rate to height, scrolling and pausing, painting, a layout too narrow to
 * plot, and removal of the graph as the table's listener.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/ComponentTestSupport.h"
#include "views/GraphComponent.h"

struct GraphTestAccess
{
    // Runs the timer callback directly, so point counts don't depend on timing.
    static void tick (GraphComponent& g) { g.timerCallback(); }
    static bool ticking (const GraphComponent& g) { return g.isTimerRunning(); }
    // The tests below read index 0 for arp, 1 for tcp and 2 for udp, matching the argument order
    // of rates.
    static const juce::Array<float>& history (const GraphComponent& g, int i) { return g.history[(size_t) i]; }
    static const juce::Array<int>& xPositions (const GraphComponent& g) { return g.xPositions; }
    static int numPoints (const GraphComponent& g) { return g.numPoints; }
    static juce::Label& scaleLabel (GraphComponent& g, int k) { return g.scaleLabels[(size_t) k]; }
    static juce::Label& ppsLabel (GraphComponent& g) { return g.ppsLabel; }
    static juce::Label& timeLabel (GraphComponent& g) { return g.timeLabel; }
};

namespace
{
    using Access = GraphTestAccess;

    PPSData rates (float arp, float tcp, float udp, float icmp)
    {
        PPSData d;
        d.arp = arp;
        d.tcp = tcp;
        d.udp = udp;
        d.icmp = icmp;
        return d;
    }

    // An anti-aliased, partly covered pixel of a line, compared without its coverage.
    bool isLineColour (juce::Colour pixel, juce::Colour line)
    {
        // Forcing the alpha to opaque leaves the colour channels to compare. Requiring alpha above
        // 100 rejects faint edge pixels, and a tolerance of 3 per channel absorbs blending
        // rounding.
        const auto opaque = pixel.withAlpha (1.0f);
        return pixel.getAlpha() > 100
               && std::abs (opaque.getRed() - line.getRed()) < 4
               && std::abs (opaque.getGreen() - line.getGreen()) < 4
               && std::abs (opaque.getBlue() - line.getBlue()) < 4;
    }

    struct GraphTest : ::testing::Test
    {
        // 600 x 260: the plot is 550 x 210 from (40, 10); the axis lies at B = 220.
        GraphTest() { graph.setBounds (0, 0, 600, 260); }

        // Both flags are needed before the timer runs, as ScrollsOnlyWhileShownAndCapturing shows.
        void startCapture()
        {
            graph.isSelected (true);
            graph.isSnifferRunning (true);
        }

        juce::Image render()
        {
            // The image is cleared and painted directly, so its pixels can be read without a
            // window.
            juce::Image image (juce::Image::ARGB, graph.getWidth(), graph.getHeight(), true);
            juce::Graphics g (image);
            graph.paint (g);
            return image;
        }

        PacketGraphicsComponent table;
        // Declared after table, so the table it references is built first and destroyed last.
        GraphComponent graph { table };
    };
}

TEST_F (GraphTest, GeometryAndLabelsAt600Wide)
{
    // One slot per pixel of the 550-wide plot: x = 40 up to 40 + 549 = 589.
    EXPECT_EQ (Access::numPoints (graph), 550);
    const auto& xs = Access::xPositions (graph);
    ASSERT_EQ (xs.size(), 550);
    EXPECT_EQ (xs.getFirst(), 40);
    EXPECT_EQ (xs.getLast(), 589);

    EXPECT_EQ (Access::timeLabel (graph).getBounds(), juce::Rectangle<int> (0, 220, 600, 40));
    EXPECT_EQ (Access::ppsLabel (graph).getBounds(), juce::Rectangle<int> (0, 220, 40, 40));
    // For example, with k = 3: 200 - 207.9 = -7.9, which becomes -7.
    const int scaleY[] { 200, 130, 61, -7 };  // 220 - 20 - k * 0.33 * 210, truncated towards zero
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (Access::scaleLabel (graph, k).getBounds(), juce::Rectangle<int> (0, scaleY[k], 40, 40)) << k;
        EXPECT_EQ (Access::scaleLabel (graph, k).getText(), juce::String (k * 50));
    }
}

TEST_F (GraphTest, LinesGrowOnePointPerTickThenScrollFromThe550thTick)
{
    // Capture starts each line with one point, so 549 ticks reach the full 550.
    startCapture();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ (Access::history (graph, i).size(), 1);

    graph.newGraphData (rates (0.0f, 75.0f, 0.0f, 0.0f));
    for (int tick = 1; tick <= 549; ++tick)
        Access::tick (graph);

    const auto& tcp = Access::history (graph, 1);
    ASSERT_EQ (tcp.size(), 550);         // spans x = 40 to 589
    EXPECT_EQ (tcp.getFirst(), 220.0f);  // the baseline point of the start
    // 75 is half of 150, so the point sits half of 220 above the top: 220 - 110 = 110.
    EXPECT_EQ (tcp[1], 110.0f);

    graph.newGraphData (rates (0.0f, 150.0f, 0.0f, 0.0f));
    // With all 550 slots full, the tick drops the first point. A rate of 150 maps to the top edge,
    // 0.
    Access::tick (graph);  // tick 550: the oldest point goes
    EXPECT_EQ (tcp.size(), 550);
    EXPECT_EQ (tcp.getFirst(), 110.0f);
    EXPECT_EQ (tcp.getLast(), 0.0f);

    for (int tick = 0; tick < 100; ++tick)
        Access::tick (graph);
    EXPECT_EQ (tcp.size(), 550);
}

TEST_F (GraphTest, RatesMapToScreenHeightsCappedAtTheTopEdge)
{
    struct Case
    {
        float pps;
        float y;
    };
    // The expected values fit 220 - pps × 220 / 150 with the fraction dropped. For example, 50
    // gives 146.67, stored as 146. Results below 0 are held at 0, but a negative rate lands below
    // the axis: -15 gives 242.
    const Case cases[] { { 0.0f, 220.0f }, { 75.0f, 110.0f }, { 50.0f, 146.0f }, { 149.0f, 1.0f }, { 150.0f, 0.0f }, { 5000.0f, 0.0f }, { -15.0f, 242.0f } };
    startCapture();

    for (const auto& c : cases)
    {
        graph.newGraphData (rates (c.pps, 0.0f, 0.0f, 0.0f));
        Access::tick (graph);
        EXPECT_FLOAT_EQ (Access::history (graph, 0).getLast(), c.y) << c.pps;
    }
}

TEST_F (GraphTest, ScrollsOnlyWhileShownAndCapturing)
{
    graph.newGraphData (rates (10.0f, 10.0f, 10.0f, 10.0f));
    EXPECT_EQ (Access::history (graph, 0).size(), 1);  // the baseline point from the layout
    EXPECT_FALSE (Access::ticking (graph));

    graph.isSelected (true);
    EXPECT_FALSE (Access::ticking (graph));
    graph.isSnifferRunning (true);
    EXPECT_TRUE (Access::ticking (graph));

    Access::tick (graph);
    graph.isSelected (false);  // hiding the tab pauses without touching the lines
    EXPECT_FALSE (Access::ticking (graph));
    EXPECT_EQ (Access::history (graph, 0).size(), 2);
    graph.isSelected (true);
    EXPECT_TRUE (Access::ticking (graph));

    graph.isSnifferRunning (false);  // stopping freezes the lines
    EXPECT_FALSE (Access::ticking (graph));
    EXPECT_EQ (Access::history (graph, 0).size(), 2);

    graph.newGraphData (rates (100.0f, 100.0f, 100.0f, 100.0f));
    EXPECT_EQ (Access::history (graph, 0).size(), 2);

    // A new capture starts every line again from one point on the axis, at rate 0.
    graph.isSnifferRunning (true);
    Access::tick (graph);
    // The 100 fed while stopped is not used. The tick after restart adds 220, the height for rate
    // 0.
    EXPECT_EQ (Access::history (graph, 0), (juce::Array<float> { 220.0f, 220.0f }));
}

TEST_F (GraphTest, RealTimerScrollsAtAboutTenMilliseconds)
{
    startCapture();
    graph.newGraphData (rates (0.0f, 0.0f, 150.0f, 0.0f));
    // A 10 ms period over 300 ms would give about 30 points.
    runMessageLoopFor (300);
    // Stops the timer so the size can't change while it is checked.
    graph.isSelected (false);

    // Generous bounds: a loaded two-core machine may delay or merge timer ticks.
    EXPECT_GT (Access::history (graph, 2).size(), 3);
    EXPECT_LE (Access::history (graph, 2).size(), 32);
}

TEST_F (GraphTest, PaintsLinesInTableColoursAndFollowsColourChangesAtNextPaint)
{
    startCapture();
    // 200 is above the 150 cap, so the tcp line (index 1) runs flat at y = 0.
    graph.newGraphData (rates (0.0f, 200.0f, 0.0f, 0.0f));
    for (int i = 0; i < 300; ++i)
        Access::tick (graph);

    auto image = render();
    // A rate of 150 or more runs along y = 0, above the plot's top at y = 10.
    EXPECT_TRUE (isLineColour (image.getPixelAt (200, 0), juce::Colours::midnightblue));
    EXPECT_EQ (image.getPixelAt (40, 100), juce::Colours::black);   // vertical axis
    EXPECT_EQ (image.getPixelAt (500, 220), juce::Colours::black);  // horizontal axis

    // The next paint reads the table's colour again, with no notification step in between.
    table.setColourAtIndex (1, juce::Colours::orange);
    image = render();
    EXPECT_TRUE (isLineColour (image.getPixelAt (200, 0), juce::Colours::orange));
}

TEST_F (GraphTest, NarrowGraphKeepsOnePointPerLine)
{
    // A width of 50 leaves no plot after the 40-pixel left and 10-pixel right margins, so there
    // are no x slots.
    graph.setSize (50, 100);
    startCapture();
    graph.newGraphData (rates (1.0f, 2.0f, 3.0f, 4.0f));

    for (int i = 0; i < 5; ++i)
        Access::tick (graph);

    EXPECT_TRUE (Access::xPositions (graph).isEmpty());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (Access::history (graph, i).size(), 1);
    render();  // points without slots draw at x = 0 rather than reading past the slots
}

TEST (GraphLifetime, DestroyedGraphIsNoLongerTheColourTablesListener)
{
    PacketGraphicsComponent table;
    table.setColourAtIndex (2, juce::Colours::red);
    auto graph = std::make_unique<GraphComponent> (table);
    // Destroys the graph while the table it listened to stays alive.
    graph.reset();

    table.setColourAtIndex (2, juce::Colours::blue);  // would call into freed memory
    EXPECT_EQ (table.getColourAtIndex (2), juce::Colours::blue);
}
