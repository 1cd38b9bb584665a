/*
 * Ties the sample interval slider and the four protocol colour buttons to the parser and the
 * colour table. Slider movements restart the timer with id -1, and only when it fires does the
 * interval reach the parser. Timers 0 to 3 end each button's double-click window. A first click
 * opens a selector through launchSelector, lists it in openSelectors and marks the click as
 * pending. A second click while it is pending dismisses the listed selectors and restores the
 * colour recorded at construction. Changes from a selector are applied to whichever protocol
 * selectedProtocol names.
 */
#include "pages/GraphicsSettingsComponent.h"

#include "pages/ColourCallOut.h"
#include "parser/PacketParser.h"
#include "views/PacketGraphicsComponent.h"

// The default launcher uses ColourCallOut, so the opening button still receives its second click
// while the box is modal.
GraphicsSettingsComponent::GraphicsSettingsComponent (PacketParser& parserToUse,
                                                      PacketGraphicsComponent& packetGraphicsToUse,
                                                      const juce::File& resourcesDirectory)
    : parser (parserToUse),
      packetGraphics (packetGraphicsToUse),
      launchSelector ([] (std::unique_ptr<juce::ColourSelector> selector, juce::Rectangle<int> screenArea,
                          juce::Component& opener) {
          ColourCallOut::launch (std::move (selector), screenArea, opener);
      })
{
    addAndMakeVisible (sampleIntervalSlider);
    sampleIntervalSlider.addListener (this);
    sampleIntervalSlider.setRange (10.0, 2000.0, 1.0);
    // A skew below 1 gives short intervals more of the slider's travel.
    sampleIntervalSlider.setSkewFactor (0.5);
    sampleIntervalSlider.setTextValueSuffix ("ms");
    // Notified asynchronously, so the start value also passes through the 1.5 s delay once.
    sampleIntervalSlider.setValue (500.0, juce::sendNotificationAsync);

    sampleIntervalLabel.setText ("Packet Sample Interval: ", juce::dontSendNotification);
    sampleIntervalLabel.setJustificationType (juce::Justification::centred);
    sampleIntervalLabel.attachToComponent (&sampleIntervalSlider, true);

    addAndMakeVisible (infoImageComponent);
    infoImage = juce::ImageFileFormat::loadFrom (resourcesDirectory.getChildFile ("images/info.png"));
    infoImageComponent.setImage (infoImage);
    infoImageComponent.setTooltip ("The sample interval for packet data to be visualised");

    // The index i is the protocol index, the timer id of that button's double-click window and the
    // slot in defaultColours.
    for (int i = 0; i < (int) colourButtons.size(); ++i)
    {
        auto& button = colourButtons[(size_t) i];
        addAndMakeVisible (button);
        button.addListener (this);
        button.setProtocolType (i);
        button.setTooltip ("Click to change colour, double click to reset to default");
        // A button's "default" is whatever the colour table holds when this panel is built.
        defaultColours[(size_t) i] = packetGraphics.getColourAtIndex (i);
    }

    // The parser gets the start value at once instead of waiting for the delayed asynchronous
    // notice.
    parser.setSampleInterval ((int) sampleIntervalSlider.getValue());
}

GraphicsSettingsComponent::~GraphicsSettingsComponent()
{
    // A call-out box may outlive this panel (it belongs to the desktop until dismissed).
    for (auto& selector : openSelectors)
        if (selector != nullptr)
            selector->removeChangeListener (this);
}

void GraphicsSettingsComponent::setSelectorLauncher (SelectorLauncher newLauncher)
{
    // This only affects selectors opened afterwards, so tests call it before clicking.
    launchSelector = std::move (newLauncher);
}

void GraphicsSettingsComponent::resized()
{
    // A row height of 24 gives g = 4. The area is made very tall so that removeFromTop never runs
    // short.
    const int r = rowHeight;
    const int g = r / 5;
    auto area = juce::Rectangle<int> (0, 15, getWidth(), 3000);

    auto sliderRow = area.removeFromTop (r);
    sampleIntervalSlider.setBounds (proportionOfWidth (0.35f), sliderRow.getY(), proportionOfWidth (0.55f), sliderRow.getHeight());
    infoImageComponent.setBounds (sampleIntervalSlider.getRight() + 5, sampleIntervalSlider.getY(),
                                  sampleIntervalSlider.getHeight(), sampleIntervalSlider.getHeight());

    // This leaves a gap of 2 * 3 * 4 = 24 pixels below the slider row.
    area.removeFromTop (2 * 3 * g);
    auto buttonRow = area.removeFromTop (3 * r);
    int x = 50;
    for (auto& button : colourButtons)
    {
        // Each button is 72 by 72 and 20 apart from the next, so their x positions are 50, 142,
        // 234 and 326.
        button.setBounds (x, buttonRow.getY(), 3 * r, buttonRow.getHeight());
        x = button.getRight() + 20;
    }
}

void GraphicsSettingsComponent::timerCallback (int timerId)
{
    // Stopping the timer first makes every timer one-shot.
    stopTimer (timerId);

    // Id -1 is checked first. It would fail the bounds check anyway, since isPositiveAndBelow
    // rejects negatives.
    if (timerId == sampleIntervalTimerId)
        parser.setSampleInterval ((int) sampleIntervalSlider.getValue());
    else if (juce::isPositiveAndBelow (timerId, (int) clickPending.size()))
        clickPending[(size_t) timerId] = false;
}

void GraphicsSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    // Every movement restarts the wait: the value applies once the slider has been still.
    if (slider == &sampleIntervalSlider)
        startTimer (sampleIntervalTimerId, sampleIntervalDelayMs);
}

void GraphicsSettingsComponent::buttonClicked (juce::Button* button)
{
    for (int i = 0; i < (int) colourButtons.size(); ++i)
    {
        if (button != &colourButtons[(size_t) i])
            continue;

        // The click is pending while this button's window from its last opening (500 ms) has not
        // yet ended.
        if (clickPending[(size_t) i])
            restoreDefaultColour (i);
        else
            openColourSelector (i);
        return;
    }
}

void GraphicsSettingsComponent::openColourSelector (int protocolIndex)
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showAlphaChannel
                                                                | juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setName ("Protocol Colour");
    // The selector starts from the protocol's current table colour, not from the button's colour.
    selector->setCurrentColour (packetGraphics.getColourAtIndex (protocolIndex));
    selector->addChangeListener (this);
    selector->setColour (juce::ColourSelector::backgroundColourId, juce::Colours::transparentBlack);
    selector->setSize (300, 400);

    // selectedProtocol is shared by all selectors. It stays correct because closeOpenSelectors
    // leaves only the newest selector listed.
    selectedProtocol = protocolIndex;
    clickPending[(size_t) protocolIndex] = true;
    // The timer id is the protocol index, which is how timerCallback clears the right flag.
    startTimer (protocolIndex, doubleClickWindowMs);

    // Earlier selectors are dismissed before the new one is listed, so only the new one stays
    // shown.
    closeOpenSelectors();
    openSelectors.add (selector.get());
    // The button is passed as the opener so that its next click can get through the modal box.
    launchSelector (std::move (selector), getScreenBounds(), colourButtons[(size_t) protocolIndex]);
}

void GraphicsSettingsComponent::closeOpenSelectors()
{
    for (auto& selector : openSelectors)
        if (selector != nullptr)
            if (auto* box = selector->findParentComponentOfClass<juce::CallOutBox>())
                box->dismiss();

    // Entries whose selector has already been deleted are dropped. The others stay listed.
    openSelectors.removeIf ([] (const auto& selector) { return selector == nullptr; });
}

// The second click of a double click: the selector the first click opened goes away unused.
void GraphicsSettingsComponent::restoreDefaultColour (int protocolIndex)
{
    closeOpenSelectors();

    // The default is the colour captured in the constructor.
    const auto colour = defaultColours[(size_t) protocolIndex];
    auto& button = colourButtons[(size_t) protocolIndex];
    button.setFillColour (colour);
    button.repaint();
    // Both the button and the colour table are reset, matching what a selector change does.
    packetGraphics.setColourAtIndex (protocolIndex, colour);
}

void GraphicsSettingsComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Sources that are not colour selectors are ignored. Before any opening, selectedProtocol is
    // -1, which fails the bounds check.
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr || ! juce::isPositiveAndBelow (selectedProtocol, (int) colourButtons.size()))
        return;

    const auto colour = selector->getCurrentColour();
    packetGraphics.setColourAtIndex (selectedProtocol, colour);
    auto& button = colourButtons[(size_t) selectedProtocol];
    button.setFillColour (colour);
    button.repaint();
}
