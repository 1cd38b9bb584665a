/*
 * Tests the graphics settings panel against the parser and packetGraphics that the fixture
 * inherits from ProgramParts. The fixture registers a recording listener on packetGraphics, builds
 * the panel, and swaps its selector launcher for a lambda that keeps each ColourSelector in
 * launches, so tests can pick colours on it as a user would. Clicks go straight to buttonClicked,
 * and the message loop is pumped wherever slider timers or selector notifications arrive
 * asynchronously. Teardown destroys the panel before the listener is removed.
 */
#include <gtest/gtest.h>

#include "pages/GraphicsSettingsComponent.h"
#include "support/ComponentTestSupport.h"
#include "support/ProgramParts.h"
#include "support/TestResources.h"

namespace
{
    // Values 0 to 3 serve both as the index among the panel's EllipseButtons and as the colour
    // index in packetGraphics, so tcp (1) matches the pair (1, colour) recorded by the listener.
    enum Protocol
    {
        arp,
        tcp,
        udp,
        icmp
    };

    // Keeps every colourChanged call in arrival order, so tests can check the most recent one with
    // changes.back().
    struct RecordingColourListener final : PacketGraphicsComponent::Listener
    {
        void colourChanged (int protocolIndex, juce::Colour colour) override { changes.push_back ({ protocolIndex, colour }); }
        std::vector<std::pair<int, juce::Colour>> changes;
    };

    struct GraphicsSettingsTest : ::testing::Test,
                                  ProgramParts
    {
        // What the panel handed to the launcher for one click: the selector it built, the screen
        // area to point at, and the clicked button.
        struct Launch
        {
            std::unique_ptr<juce::ColourSelector> selector;
            juce::Rectangle<int> screenArea;
            // Points at a button inside panel, so it is only meaningful while panel exists.
            juce::Component* opener;
        };

        RecordingColourListener graphListener;
        std::vector<Launch> launches;  // selectors stay alive here, as in an open call-out box
        std::unique_ptr<GraphicsSettingsComponent> panel;

        GraphicsSettingsTest()
        {
            // The listener is registered before the panel exists, so any colour announcement made
            // while the panel is built is also recorded.
            packetGraphics.setListener (&graphListener);
            panel = std::make_unique<GraphicsSettingsComponent> (parser, packetGraphics, testResourcesDirectory());
            // The panel's launcher normally shows the selector; here it is only stored, which
            // keeps it alive and reachable through launches.
            panel->setSelectorLauncher ([this] (std::unique_ptr<juce::ColourSelector> selector, juce::Rectangle<int> area, juce::Component& opener) { launches.push_back ({ std::move (selector), area, &opener }); });
            panel->setBounds (57, 501, 460, 240);
        }

        ~GraphicsSettingsTest() override
        {
            // The panel goes first, while graphListener is still registered with packetGraphics;
            // the listener is removed only afterwards.
            panel = nullptr;
            packetGraphics.removeListener (&graphListener);
        }

        juce::Slider& slider() { return findDescendant<juce::Slider> (*panel); }
        // Relies on findDescendant's search order matching the enum order ARP, TCP, UDP, ICMP.
        EllipseButton& button (Protocol p) { return findDescendant<EllipseButton> (*panel, (size_t) p); }

        // Bypasses mouse handling, so each call counts as one click at the current time for the
        // double-click window.
        void click (Protocol p) { panel->buttonClicked (&button (p)); }

        // Acts on the newest selector, so at least one click must already have opened one.
        void pickColour (juce::Colour colour)
        {
            launches.back().selector->setCurrentColour (colour);
            runMessageLoopFor (50);  // selectors announce changes asynchronously
        }
    };
}

TEST_F (GraphicsSettingsTest, SampleIntervalReachesTheParserOnlyAfterTheSliderIsStill)
{
    EXPECT_EQ (parser.getSampleInterval(), 500) << "set at once when the panel is built";

    // Drag towards 100 for about a second: nothing may reach the parser meanwhile.
    for (double value : { 400.0, 300.0, 200.0, 150.0, 100.0 })
    {
        slider().setValue (value, juce::sendNotificationSync);
        runMessageLoopFor (250);
        EXPECT_EQ (parser.getSampleInterval(), 500) << "during the drag, at " << value;
    }

    // Five moves of 250 ms, then 1000 ms more: the last move was 1.25 s ago and the parser still
    // has the old 500.
    runMessageLoopFor (1000);  // 1.25 s after the last move: timers never fire early
    EXPECT_EQ (parser.getSampleInterval(), 500);

    // Polls in 50 ms steps for at most 5 s until the delayed value arrives.
    for (int waited = 0; waited < 5000 && parser.getSampleInterval() != 100; waited += 50)
        runMessageLoopFor (50);
    EXPECT_EQ (parser.getSampleInterval(), 100);
}

TEST_F (GraphicsSettingsTest, SliderKeepsToItsRangeAndShowsMilliseconds)
{
    slider().setValue (1.0);
    EXPECT_EQ (slider().getValue(), 10.0);
    slider().setValue (5000.0);
    EXPECT_EQ (slider().getValue(), 2000.0);
    EXPECT_TRUE (slider().getTextFromValue (250.0).endsWith ("ms"));
    // On a linear 10 to 2000 range, 500 would sit at (500 - 10) / 1990, about 0.25 of the length;
    // above 0.45 shows the skew.
    EXPECT_GT (slider().valueToProportionOfLength (500.0), 0.45) << "the low values take more of the length";
}

TEST_F (GraphicsSettingsTest, ButtonsShowTheProtocolsInTheirDefaultColoursInARow)
{
    const char* names[] = { "ARP", "TCP", "UDP", "ICMP" };
    const juce::Colour colours[] = { juce::Colours::maroon, juce::Colours::midnightblue, juce::Colours::darkgreen, juce::Colours::white };
    for (auto p : { arp, tcp, udp, icmp })
    {
        EXPECT_EQ (button (p).getProtocolName(), names[p]);
        EXPECT_EQ (button (p).getFillColour(), colours[p]);
        EXPECT_EQ (button (p).getTooltip(), "Click to change colour, double click to reset to default");
        // Buttons are 72 pixels wide with 20 pixels between them: ARP at x 50, ICMP at 50 + 92 * 3
        // = 326.
        EXPECT_EQ (button (p).getBounds(), juce::Rectangle<int> (50 + 92 * p, 63, 72, 72));
    }
    EXPECT_EQ (slider().getBounds(), juce::Rectangle<int> (161, 15, 253, 24));
    EXPECT_EQ (findDescendant<juce::ImageComponent> (*panel).getBounds(), juce::Rectangle<int> (419, 15, 24, 24));
}

TEST_F (GraphicsSettingsTest, AClickOpensASelectorOnTheCurrentColourAndItsChangesGoLive)
{
    // TCP starts on orange rather than its default, to show the selector opens on the current
    // colour; the resulting notification is then cleared.
    packetGraphics.setColourAtIndex (tcp, juce::Colours::orange);
    graphListener.changes.clear();

    click (tcp);

    ASSERT_EQ (launches.size(), 1u);
    auto& selector = *launches[0].selector;
    EXPECT_EQ (selector.getName(), "Protocol Colour");
    EXPECT_EQ (selector.getCurrentColour(), juce::Colours::orange);
    EXPECT_EQ (selector.getWidth(), 300);
    EXPECT_EQ (selector.getHeight(), 400);
    EXPECT_EQ (launches[0].screenArea, panel->getScreenBounds()) << "points at the whole panel";
    EXPECT_EQ (launches[0].opener, &button (tcp)) << "the button whose second click must get through";

    pickColour (juce::Colours::hotpink);
    EXPECT_EQ (packetGraphics.getColourAtIndex (tcp), juce::Colours::hotpink);
    EXPECT_EQ (button (tcp).getFillColour(), juce::Colours::hotpink);
    ASSERT_FALSE (graphListener.changes.empty());
    EXPECT_EQ (graphListener.changes.back(), std::make_pair (1, juce::Colours::hotpink));
    EXPECT_EQ (packetGraphics.getColourAtIndex (udp), juce::Colours::darkgreen) << "other protocols keep theirs";
}

TEST_F (GraphicsSettingsTest, ASecondClickWithinHalfASecondRestoresTheDefaultAndOpensNothing)
{
    click (tcp);
    pickColour (juce::Colours::hotpink);

    click (tcp);
    EXPECT_EQ (launches.size(), 1u);
    // The second click restores TCP's default, midnight blue, replacing the hot pink just picked.
    EXPECT_EQ (packetGraphics.getColourAtIndex (tcp), juce::Colours::midnightblue);
    EXPECT_EQ (button (tcp).getFillColour(), juce::Colours::midnightblue);
    EXPECT_EQ (graphListener.changes.back(), std::make_pair (1, juce::Colours::midnightblue));

    // Once the window has passed, a click is a single click again.
    runMessageLoopFor (800);
    click (tcp);
    EXPECT_EQ (launches.size(), 2u);
}

TEST_F (GraphicsSettingsTest, DoubleClickWindowsBelongToEachButton)
{
    click (udp);
    click (tcp);  // only UDP's window is open: a single click for TCP
    ASSERT_EQ (launches.size(), 2u);
    // The TCP selector opens on TCP's default colour, unaffected by the UDP click before it.
    EXPECT_EQ (launches[1].selector->getCurrentColour(), juce::Colours::midnightblue);

    pickColour (juce::Colours::gold);
    EXPECT_EQ (packetGraphics.getColourAtIndex (tcp), juce::Colours::gold) << "changes go to the newest button";
    EXPECT_EQ (packetGraphics.getColourAtIndex (udp), juce::Colours::darkgreen);

    click (udp);  // still within UDP's own window
    EXPECT_EQ (launches.size(), 2u);
    EXPECT_EQ (packetGraphics.getColourAtIndex (udp), juce::Colours::darkgreen);
    EXPECT_EQ (packetGraphics.getColourAtIndex (tcp), juce::Colours::gold);
}

TEST_F (GraphicsSettingsTest, AnOpenSelectorOutlivingThePanelIsHarmless)
{
    click (arp);
    panel = nullptr;
    pickColour (juce::Colours::cyan);  // would reach a deleted panel if it still listened
    // ARP keeps its default maroon, so the cyan picked after the panel is gone reached nothing.
    EXPECT_EQ (packetGraphics.getColourAtIndex (arp), juce::Colours::maroon);
}
