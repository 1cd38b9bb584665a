/*
 * Shows queued strings in a read-only editor, moving one string per timer tick to the end of the
 * text, followed by a line break. append keeps the reader's selection, caret and scroll position,
 * and follows the end only while the view was already there. It records each insertion's character
 * count, so that dropOldestTexts can remove whole texts from the top once the total passes
 * maxCharacters.
 */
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
        // Strings queued after this stay until the next activation; the ones already queued are
        // discarded.
        pendingText.clear();
    }
}

void TextComponent::reset()
{
    textEditor.clear();
    pendingText.clear();
    shownLengths.clear();
    shownCharacters = 0;
}

void TextComponent::resized()
{
    textEditor.setBounds (getLocalBounds());
}

void TextComponent::timerCallback()
{
    if (pendingText.isEmpty())
        return;

    append (pendingText.removeAndReturn (0));

    // The backlog is checked after the take. With 102 queued, one is shown and the other 101 are
    // discarded; with 101, the remaining 100 are kept.
    if (pendingText.size() > maxPending)
        pendingText.clear();
}

juce::Viewport* TextComponent::findViewport() const
{
    for (auto* child : textEditor.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            return viewport;
    return nullptr;
}

void TextComponent::append (const juce::String& text)
{
    auto* viewport = findViewport();
    const auto* content = viewport != nullptr ? viewport->getViewedComponent() : nullptr;
    // Within one pixel of the bottom counts as the end, as does an editor without viewport
    // content.
    const bool followEnd = content == nullptr
                           || viewport->getViewPositionY() + viewport->getViewHeight() >= content->getHeight() - 1;
    const auto viewPosition = viewport != nullptr ? viewport->getViewPosition() : juce::Point<int>();

    // The editor inserts at the caret and replaces a selection; it gets the end, with
    // nothing selected, for the length of the insertion.
    const auto selection = textEditor.getHighlightedRegion();
    const int before = textEditor.getTotalNumChars();
    textEditor.setCaretPosition (before);
    textEditor.insertTextAtCaret (text + "\r\n");

    // The editor turns line breaks into single characters, so its own count is the measure.
    const int added = textEditor.getTotalNumChars() - before;
    shownLengths.push_back (added);
    shownCharacters += added;

    const int dropped = shownCharacters > maxCharacters ? dropOldestTexts() : 0;

    // The selection shifts left by the removed characters and is clamped at 0, so a selection
    // lying wholly in dropped text collapses to a caret at 0.
    const auto kept = juce::Range<int> (juce::jmax (0, selection.getStart() - dropped),
                                        juce::jmax (0, selection.getEnd() - dropped));
    if (kept.isEmpty())
        textEditor.setCaretPosition (kept.getStart());
    else
        textEditor.setHighlightedRegion (kept);

    // Moving the caret scrolled the editor; put the view back where the reader had it.
    if (viewport != nullptr && viewport->getViewedComponent() != nullptr)
    {
        const int bottom = juce::jmax (0, viewport->getViewedComponent()->getHeight() - viewport->getViewHeight());
        viewport->setViewPosition (viewPosition.x, followEnd ? bottom : juce::jmin (viewPosition.y, bottom));
    }
}

int TextComponent::dropOldestTexts()
{
    int dropped = 0;
    // The newest text always stays, even if it alone exceeds trimmedCharacters.
    while (shownCharacters > trimmedCharacters && shownLengths.size() > 1)
    {
        dropped += shownLengths.front();
        shownCharacters -= shownLengths.front();
        shownLengths.pop_front();
    }

    // Selecting the dropped prefix and inserting nothing deletes it in one edit; append then
    // restores the shifted selection.
    textEditor.setHighlightedRegion ({ 0, dropped });
    textEditor.insertTextAtCaret ({});
    return dropped;
}
