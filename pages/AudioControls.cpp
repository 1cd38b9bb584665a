/*
 * Builds the volume panel: the slider covers 0 to 1 in steps of 0.01, and every change, including
 * the start value of 1.0, is posted to the engine as a float change of the master gain parameter.
 */
#include "pages/AudioControls.h"

#include "audio/Audio.h"
#include "audio/SoundParameters.h"

AudioControls::AudioControls (Audio& engine, const juce::File& resourcesDirectory)
    : audio (engine)
{
    addAndMakeVisible (volumeSlider);
    volumeSlider.setRange (0.0, 1.0, 0.01);
    volumeSlider.addListener (this);
    // Full volume; the engine learns it from the asynchronous change notification.
    volumeSlider.setValue (1.0, juce::sendNotificationAsync);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    // When the file is missing or unreadable the image is invalid and the icon stays empty.
    volumeImage = juce::ImageFileFormat::loadFrom (resourcesDirectory.getChildFile ("images/vol.png"));
    volumeIcon.setImage (volumeImage);
    addAndMakeVisible (volumeIcon);
}

AudioControls::~AudioControls()
{
    // Stops callbacks from reaching this panel while its members are being destroyed.
    volumeSlider.removeListener (this);
}

void AudioControls::resized()
{
    // Worked example: a width of 500 gives side 50 and y = height / 2 - 25, so the 50-pixel row is
    // centred vertically.
    const auto side = proportionOfWidth (0.1f);
    const auto y = getHeight() / 2 - proportionOfWidth (0.05f);
    volumeIcon.setBounds (20, y, side, side);
    // The slider starts at the icon's right edge: 20 + 50 = 70, and it is 400 wide.
    volumeSlider.setBounds (volumeIcon.getRight(), y, proportionOfWidth (0.8f), side);
}

void AudioControls::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &volumeSlider)
        audio.postParameterChange (ParameterChange::floatTarget (SoundParameters::masterGainId, (float) volumeSlider.getValue()));
}
