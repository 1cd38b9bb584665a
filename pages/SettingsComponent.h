#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "pages/GraphicsSettingsComponent.h"
#include "pages/NetworkSettingsComponent.h"
#include "pages/OtherProgramsComponent.h"

class Audio;
class PacketSniffer;
class PacketParser;
class PacketGraphicsComponent;

// The "Settings" page: the audio device selector, the network panel and the graphics panel,
// each under its title, then the rows for other programs (OSC and MIDI out), in one column at 10 % to 90 % of the page width. Building it opens the
// capture device with the default choices. Message thread only.
class SettingsComponent final : public juce::Component
{
public:
    SettingsComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                       PacketGraphicsComponent& packetGraphics, const juce::File& resourcesDirectory);
    ~SettingsComponent() override;

    // The tab bar calls this each time the page is selected.
    void rememberCurrentNetworkSettings();

    NetworkSettingsComponent& getNetworkSettings() noexcept { return networkSettings; }

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    juce::Label titleLabel { {}, "Settings" };
    juce::Label audioTitle { {}, "Audio Settings" };
    juce::Label networkTitle { {}, "Network Settings" };
    juce::Label graphicsTitle { {}, "Graphics Settings" };
    int rowHeight = 24;
    int graphicsPanelHeight = 135;  // its slider row and its colour buttons

    juce::AudioDeviceSelectorComponent audioDeviceSelector;
    NetworkSettingsComponent networkSettings;
    GraphicsSettingsComponent graphicsSettings;
    OtherProgramsComponent otherPrograms;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
