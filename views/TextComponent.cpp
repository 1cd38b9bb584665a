#include "views/TextComponent.h"

// Placeholder until the text view lands.

TextComponent::TextComponent() { addAndMakeVisible (textEditor); }
TextComponent::~TextComponent() = default;
void TextComponent::addToQueue (juce::String text) { pendingText.add (text); }
void TextComponent::setActive (bool shouldBeActive) { active = shouldBeActive; }
void TextComponent::reset() { pendingText.clear(); }
void TextComponent::resized() { textEditor.setBounds (getLocalBounds()); }
void TextComponent::timerCallback() {}
