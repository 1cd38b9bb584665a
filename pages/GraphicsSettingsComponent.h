#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <functional>
#include <memory>

#include "pages/EllipseButton.h"

class PacketParser;
class PacketGraphicsComponent;

// The graphics panel of the Settings page: the packet sample interval, which reaches the parser
// once the slider has been still for 1.5 s, and one round button per protocol colour. A click
// opens a colour selector whose changes go live to the colour table; a second click on the same
// button within 500 ms restores that protocol's default colour instead. Message thread only.
class GraphicsSettingsComponent final : public juce::Component,
                                        public juce::MultiTimer,
                                        public juce::Slider::Listener,
                                        public juce::Button::Listener,
                                        public juce::ChangeListener
{
public:
    // Shows a colour selector pointing at an area of the screen, for the button that opened it.
    // The program uses a call-out box on the desktop; tests substitute their own so that
    // nothing needs a display.
    using SelectorLauncher = std::function<void (std::unique_ptr<juce::ColourSelector> selector,
                                                 juce::Rectangle<int> screenArea, juce::Component& opener)>;

    static constexpr int sampleIntervalTimerId = -1;  // ids 0 to 3 end a button's double-click window
    static constexpr int sampleIntervalDelayMs = 1500;
    static constexpr int doubleClickWindowMs = 500;

    // The info icon is read from resourcesDirectory.
    GraphicsSettingsComponent (PacketParser& parser, PacketGraphicsComponent& packetGraphics,
                               const juce::File& resourcesDirectory);
    ~GraphicsSettingsComponent() override;

    void setSelectorLauncher (SelectorLauncher newLauncher);

    void paint (juce::Graphics&) override {}
    void resized() override;

    void timerCallback (int timerId) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    void openColourSelector (int protocolIndex);
    void restoreDefaultColour (int protocolIndex);
    void closeOpenSelectors();

    PacketParser& parser;
    PacketGraphicsComponent& packetGraphics;

    juce::Slider sampleIntervalSlider;
    juce::Label sampleIntervalLabel;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    juce::Image infoImage;
    juce::ImageComponent infoImageComponent;
    int rowHeight = 24;

    std::array<EllipseButton, 4> colourButtons;
    int selectedProtocol = -1;
    std::array<bool, 4> clickPending {};
    std::array<juce::Colour, 4> defaultColours;

    SelectorLauncher launchSelector;
    // Selectors still open: one at a time is shown, and they forget this panel if it goes first.
    juce::Array<juce::Component::SafePointer<juce::ColourSelector>> openSelectors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraphicsSettingsComponent)
};
