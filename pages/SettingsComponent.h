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

// The "Settings" page: the audio device selector, the network panel, the graphics panel and
// the panel for other programs (OSC and MIDI out),
// each under its title, in one column at 10 % to 90 % of the page width. Building it opens the
// capture device with the default choices. Message thread only.
class SettingsComponent final : public juce::Component
{
public:
    SettingsComponent (Audio& audio, PacketSniffer& sniffer, PacketParser& parser,
                       PacketGraphicsComponent& packetGraphics);
    ~SettingsComponent() override;

    // The tab bar calls this each time the page is selected.
    void rememberCurrentNetworkSettings();

    void paint (juce::Graphics&) override {}
    void resized() override;

private:
    juce::Label titleLabel { {}, "Settings" };
    juce::Label audioTitle { {}, "Audio Settings" };
    juce::Label networkTitle { {}, "Network Settings" };
    juce::Label graphicsTitle { {}, "Graphics Settings" };
    juce::Label otherProgramsTitle { {}, "Other Programs" };
    int rowHeight = 24;
    int graphicsPanelHeight = 140;   // its slider row and its colour buttons

    juce::AudioDeviceSelectorComponent audioDeviceSelector;
    NetworkSettingsComponent networkSettings;
    GraphicsSettingsComponent graphicsSettings;
    OtherProgramsComponent otherPrograms;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
