#include "pages/SettingsComponent.h"

#include "audio/Audio.h"

SettingsComponent::SettingsComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                                      PacketGraphicsComponent& packetGraphics,
                                      const juce::File& resourcesDirectory)
    : audioDeviceSelector (audio.deviceManager,
                           0, 2,    // audio inputs
                           2, 2,    // audio outputs: exactly one stereo pair
                           false,   // MIDI inputs
                           false,   // MIDI output
                           true,    // channels as stereo pairs
                           false),  // advanced options shown
      networkSettings (audio, sniffer),
      graphicsSettings (parser, packetGraphics, resourcesDirectory),
      otherPrograms (audio)
{
    for (auto* label : { &titleLabel, &audioTitle, &networkTitle, &graphicsTitle })
        addAndMakeVisible (label);

    titleLabel.setFont (juce::Font (25.0f, juce::Font::plain));
    for (auto* label : { &titleLabel, &audioTitle, &networkTitle, &graphicsTitle })
        label->setJustificationType (juce::Justification::centred);

    addAndMakeVisible (audioDeviceSelector);
    addAndMakeVisible (networkSettings);
    addAndMakeVisible (graphicsSettings);
    addAndMakeVisible (otherPrograms);
}

SettingsComponent::~SettingsComponent() = default;

void SettingsComponent::rememberCurrentNetworkSettings()
{
    networkSettings.rememberCurrentSettings();
}

void SettingsComponent::resized()
{
    const int q = rowHeight / 4;
    auto area = juce::Rectangle<int> (proportionOfWidth (0.1f), 15, proportionOfWidth (0.8f), 3000);

    titleLabel.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (3 * q);

    audioTitle.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (q);
    audioDeviceSelector.setBounds (area.removeFromTop (rowHeight * 7));
    area.removeFromTop ((int) (q * 1.5));

    networkTitle.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (q);
    networkSettings.setBounds (area.removeFromTop (rowHeight * 17 / 2));
    area.removeFromTop ((int) (q * 1.5));

    graphicsTitle.setBounds (area.removeFromTop (rowHeight));
    area.removeFromTop (q);
    // The graphics panel gets the height of its slider row and colour buttons; the two rows
    // for other programs fill the rest of the page, named by their own toggles.
    graphicsSettings.setBounds (area.removeFromTop (graphicsPanelHeight));
    area.removeFromTop (q / 2);
    otherPrograms.setBounds (area.removeFromTop (rowHeight * 2));
}
