#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Audio;

// The App page's volume panel: an icon and a slider whose value (0 to 1) becomes the
// engine's master gain through the parameter queue. Message thread only.
class AudioControls final : public juce::Component,
                            public juce::Slider::Listener
{
public:
    // The volume icon is read from resourcesDirectory.
    AudioControls (Audio& audio, const juce::File& resourcesDirectory);
    ~AudioControls() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;

private:
    friend struct AudioControlsTestAccess;

    Audio& audio;
    juce::Slider volumeSlider;
    juce::Image volumeImage;
    juce::ImageComponent volumeIcon { juce::String() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioControls)
};
