#include "views/TextComponent.h"

TextComponent::TextComponent()
    : textEditor (juce::String(), 0)
{
    addAndMakeVisible (textEditor);
    textEditor.setMultiLine (true, true);
    textEditor.setReadOnly (true);
    textEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain));
    pendingText.clear();
}

TextComponent::~TextComponent()
{
    stopTimer();
}

void TextComponent::addToQueue (juce::String text)
{
    pendingText.add (std::move (text));
}

void TextComponent::setActive (bool shouldBeActive)
{
    active = shouldBeActive;

    if (shouldBeActive)
    {
        startTimer (tickMilliseconds);
    }
    else
    {
        stopTimer();
        pendingText.clear();
    }
}

void TextComponent::reset()
{
    textEditor.clear();
    pendingText.clear();
}

void TextComponent::resized()
{
    textEditor.setBounds (getLocalBounds());
}

void TextComponent::timerCallback()
{
    if (pendingText.isEmpty())
        return;

    textEditor.insertTextAtCaret (pendingText.removeAndReturn (0));
    textEditor.insertTextAtCaret ("\r\n");

    if (pendingText.size() > maxPending)
        pendingText.clear();
}
