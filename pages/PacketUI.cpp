/*
 * Wires the App page's capture controls together. Start and stop drive the sniffer and the graph.
 * A 16 ms timer copies the parser's counts into the count labels, while the parser's listener
 * callback feeds the rate labels and the graph. Each waveform box posts its choice to the audio
 * engine. Any stop, by button or through captureEnded, disables both buttons, and a 1.5 s timer
 * later re-enables start. The capturing flag decides whether the dropped-frames label may show.
 */
#include "pages/PacketUI.h"

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "pages/Alerts.h"
#include "parser/ProtocolTable.h"
#include "views/GraphComponent.h"

namespace
{
    // A box's item id is its position in this list plus one; comboBoxChanged subtracts the one
    // before posting.
    const std::array<const char*, 4> waveformNames { "Triangle", "Sine", "Sawtooth", "Square" };

    constexpr int buttonGap = 20;
    const juce::Colour labelTextColour { 0xff26465a };  // the icons' slate

    // Transparent overlay colours leave the image untinted in every state.
    void setButtonImage (juce::ImageButton& button, const juce::Image& image)
    {
        // Hovering shows the picture unchanged; pressing shows it at half opacity.
        const auto none = juce::Colours::transparentWhite;
        button.setImages (false, true, false,
                          image, 1.0f, none,
                          juce::Image(), 1.0f, none,
                          juce::Image(), 0.5f, none,
                          0.0f);
    }
}

PacketUI::PacketUI (Audio& engine, PacketSniffer& packetSniffer, PacketParser& packetParser, GraphComponent& ppsGraph,
                    const juce::File& resourcesDirectory)
    : audio (engine), sniffer (packetSniffer), parser (packetParser), graph (ppsGraph)
{
    // Index i is the same protocol in every row of labels and in the waveform boxes.
    for (size_t i = 0; i < protocolTable.size(); ++i)
    {
        const juce::String name (protocolTable[i].name);
        protocolLabels[i].setText (name, juce::dontSendNotification);
        countLabels[i].setText ("0", juce::dontSendNotification);
        ppsLabels[i].setText (name + " PPS: -", juce::dontSendNotification);

        for (auto* label : { &protocolLabels[i], &countLabels[i], &ppsLabels[i] })
        {
            addAndMakeVisible (*label);
            label->setJustificationType (juce::Justification::centred);
            // The default white text is hard to read on the page's light grey.
            label->setColour (juce::Label::textColourId, labelTextColour);
        }
    }

    // Hidden until refreshCounts sees dropped frames while capturing.
    addChildComponent (droppedLabel);
    droppedLabel.setJustificationType (juce::Justification::centred);
    droppedLabel.setColour (juce::Label::textColourId, juce::Colours::darkred);

    // A file that cannot be read gives an invalid image, and the button then shows no picture.
    playImage = juce::ImageFileFormat::loadFrom (resourcesDirectory.getChildFile ("images/play.png"));
    stopImage = juce::ImageFileFormat::loadFrom (resourcesDirectory.getChildFile ("images/stop.png"));
    setButtonImage (startButton, playImage);
    setButtonImage (stopButton, stopImage);

    addAndMakeVisible (startButton);
    startButton.addListener (this);
    addAndMakeVisible (stopButton);
    stopButton.addListener (this);
    // The stop button's enabled state marks a running session; captureEnded tests it.
    stopButton.setEnabled (false);

    for (size_t j = 0; j < waveformBoxes.size(); ++j)
    {
        auto& box = waveformBoxes[j];

        for (size_t item = 0; item < waveformNames.size(); ++item)
            box.addItem (waveformNames[item], (int) item + 1);

        addAndMakeVisible (box);
        // Each protocol starts on its own voice; the engine learns the choice from the
        // asynchronous change notification, shortly after start-up.
        box.setSelectedId (protocolTable[j].defaultWaveform + 1, juce::sendNotificationAsync);
        box.addListener (this);
    }

    parser.setListener (this);
    startTimer (countRefreshTimer, countRefreshMs);
}

PacketUI::~PacketUI()
{
    // The parser outlives this panel; it must not report to a deleted one.
    parser.removeListener (this);
}

void PacketUI::resized()
{
    const auto r = rowHeight;
    const auto g = r / 5;
    auto area = juce::Rectangle<int> (0, getY(), getWidth(), getHeight());

    area.removeFromTop (3 * g);
    auto buttons = area.removeFromTop (2 * r);
    // The pair is centred on the middle. With r = 24 on an 800 px panel, start spans 342 to 390
    // and stop begins at 410.
    startButton.setBounds (getWidth() / 2 - 2 * r - buttonGap / 2, buttons.getY(), 2 * r, buttons.getHeight());
    stopButton.setBounds (startButton.getRight() + buttonGap, buttons.getY(), 2 * r, buttons.getHeight());

    // Column k starts at k quarters of the width and is one quarter wide.
    const auto layOutRow = [this] (juce::Rectangle<int> row, auto& items) {
        for (size_t k = 0; k < items.size(); ++k)
            items[k].setBounds (proportionOfWidth (0.25f * (float) k), row.getY(),
                                proportionOfWidth (0.25f), row.getHeight());
    };

    area.removeFromTop (2 * g);
    layOutRow (area.removeFromTop (r), protocolLabels);
    area.removeFromTop (g);
    layOutRow (area.removeFromTop (r), countLabels);
    area.removeFromTop (g);
    layOutRow (area.removeFromTop (r), ppsLabels);
    area.removeFromTop (2 * g);
    // The boxes get one and a quarter rows, 30 px when r is 24.
    layOutRow (area.removeFromTop ((int) (r * 1.25)), waveformBoxes);
    area.removeFromTop (g);
    droppedLabel.setBounds (area.removeFromTop (r).withX (0).withWidth (getWidth()));
}

void PacketUI::buttonClicked (juce::Button* button)
{
    if (button == &startButton)
    {
        startCapture();
    }
    else if (button == &stopButton)
    {
        // The sniffer stops first. Because stop is still enabled here, captureEnded goes on to
        // update the controls.
        sniffer.setSnifferState (false);
        captureEnded();
    }
}

void PacketUI::startCapture()
{
    // Without an initialised sniffer there is no session, and no button changes state.
    if (! sniffer.isSnifferInitialised())
    {
        Alerts::showAlert (juce::MessageBoxIconType::WarningIcon, "Error",
                           "Packet sniffer failed to initialise - change settings");
        return;
    }

    sniffer.setSnifferState (true);

    // The labels read 0 at once, until the next refresh shows the parser's counts.
    for (auto& label : countLabels)
        label.setText ("0", juce::dontSendNotification);
    capturing = true;
    droppedLabel.setVisible (false);

    stopButton.setEnabled (true);
    startButton.setEnabled (false);
    graph.isSnifferRunning (true);
}

void PacketUI::captureEnded()
{
    // Stopped already, or never started: nothing to show.
    if (! stopButton.isEnabled())
        return;

    capturing = false;
    droppedLabel.setVisible (false);
    // The capture thread takes up to a second to finish its read and the address
    // books are reported 1.5 s after the stop: no new start before then.
    startTimer (startLockoutTimer, startLockoutMs);
    // Start has been disabled since startCapture and stays so until the lock-out timer fires.
    stopButton.setEnabled (false);
    graph.isSnifferRunning (false);
}

void PacketUI::timerCallback (int timerId)
{
    // The count timer repeats for the panel's lifetime. The lock-out timer acts once, because it
    // stops itself.
    if (timerId == countRefreshTimer)
    {
        refreshCounts();
        return;
    }

    if (timerId != startLockoutTimer)
        return;

    startButton.setEnabled (true);
    stopTimer (startLockoutTimer);
}

void PacketUI::comboBoxChanged (juce::ComboBox* box)
{
    for (size_t j = 0; j < waveformBoxes.size(); ++j)
    {
        // Box j drives protocolTable[j]'s waveform parameter.
        if (box != &waveformBoxes[j])
            continue;

        // Notes already sounding on the old waveform are released first.
        audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));
        audio.postParameterChange (ParameterChange::intTarget (protocolTable[j].waveformParameterId,
                                                               box->getSelectedId() - 1));
        return;
    }
}

void PacketUI::refreshCounts()
{
    for (size_t i = 0; i < countLabels.size(); ++i)
        countLabels[i].setText (juce::String (parser.getPacketCount ((int) i)), juce::dontSendNotification);

    const auto dropped = parser.getFramesDropped();
    // For example, 3 dropped frames while capturing shows "Dropped frames: 3". The text is only
    // set when the label will be shown.
    if (capturing && dropped > 0)
        droppedLabel.setText ("Dropped frames: " + juce::String (dropped), juce::dontSendNotification);
    droppedLabel.setVisible (capturing && dropped > 0);
}

void PacketUI::updateLabels (PPSData data)
{
    // The rates are listed in the label order, so rates[i] belongs to protocolTable[i].
    const std::array<float, 4> rates { data.arp, data.tcp, data.udp, data.icmp };

    for (size_t i = 0; i < rates.size(); ++i)
        ppsLabels[i].setText (juce::String (protocolTable[i].name) + " PPS " + juce::String (rates[i], 2),
                              juce::dontSendNotification);

    // The graph receives the same data as the labels.
    graph.newGraphData (data);
}
