#include <gtest/gtest.h>

#include "views/TextComponent.h"

// Drives the view's 150 ms tick directly, so each tick is exactly one call.
class TextComponentTest : public ::testing::Test
{
protected:
    static void tick (TextComponent& view) { view.timerCallback(); }
    static int pending (const TextComponent& view) { return view.pendingText.size(); }
    static bool ticking (const TextComponent& view) { return view.isTimerRunning(); }
    static int timerInterval (const TextComponent& view) { return view.getTimerInterval(); }
    static juce::String shown (const TextComponent& view) { return view.textEditor.getText(); }
    static const juce::TextEditor& editor (const TextComponent& view) { return view.textEditor; }
    static juce::TextEditor& editor (TextComponent& view) { return view.textEditor; }
    static juce::Viewport& viewport (const TextComponent& view) { return *view.findViewport(); }

    static bool atEnd (const TextComponent& view)
    {
        const auto& v = viewport (view);
        return v.getViewPositionY() + v.getViewHeight() >= v.getViewedComponent()->getHeight() - 1;
    }

    static void queue (TextComponent& view, int count, const juce::String& prefix = "packet ")
    {
        for (int i = 1; i <= count; ++i)
            view.addToQueue (prefix + juce::String (i) + "\r\nsecond line");
    }

    TextComponent view;
};

TEST_F (TextComponentTest, StartsInactiveWithAReadOnlyMonospacedEditor)
{
    EXPECT_FALSE (view.isActive());
    EXPECT_FALSE (ticking (view));
    EXPECT_TRUE (editor (view).isReadOnly());
    EXPECT_TRUE (editor (view).isMultiLine());
    EXPECT_EQ (editor (view).getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_FLOAT_EQ (editor (view).getFont().getHeight(), 10.0f);

    view.setBounds (0, 0, 300, 200);
    EXPECT_EQ (editor (view).getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
}

TEST_F (TextComponentTest, OneStringPerTickEachFollowedByALineBreak)
{
    view.setActive (true);
    EXPECT_TRUE (ticking (view));
    EXPECT_EQ (timerInterval (view), 150);

    tick (view);  // nothing queued: nothing changes
    EXPECT_EQ (shown (view), "");

    queue (view, 2);
    tick (view);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\n");
    EXPECT_EQ (pending (view), 1);
    tick (view);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\npacket 2\nsecond line\n");
    tick (view);
    EXPECT_EQ (pending (view), 0);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\npacket 2\nsecond line\n");
}

TEST_F (TextComponentTest, MoreThanAHundredLeftAfterATickAreDropped)
{
    view.setActive (true);

    queue (view, 102);
    tick (view);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\n");
    EXPECT_EQ (pending (view), 0);

    view.reset();
    queue (view, 101);
    tick (view);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\n");
    EXPECT_EQ (pending (view), 100);
    tick (view);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\npacket 2\nsecond line\n");
}

TEST_F (TextComponentTest, DeactivatingDropsTheQueueButKeepsTheText)
{
    view.setActive (true);
    queue (view, 3);
    tick (view);

    view.setActive (false);
    EXPECT_FALSE (view.isActive());
    EXPECT_FALSE (ticking (view));
    EXPECT_EQ (pending (view), 0);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\n");

    // Strings queued while inactive wait for the next activation.
    queue (view, 1, "later ");
    view.setActive (true);
    tick (view);
    EXPECT_EQ (shown (view), "packet 1\nsecond line\nlater 1\nsecond line\n");
}

TEST_F (TextComponentTest, ResetEmptiesTextAndQueueAndKeepsTicking)
{
    view.setActive (true);
    queue (view, 3);
    tick (view);

    view.reset();
    EXPECT_EQ (shown (view), "");
    EXPECT_EQ (pending (view), 0);
    EXPECT_TRUE (view.isActive());
    EXPECT_TRUE (ticking (view));

    queue (view, 1, "next ");
    tick (view);
    EXPECT_EQ (shown (view), "next 1\nsecond line\n");
}

// The real timer on the message loop moves queued strings in; generous wait, no timing asserted.
TEST_F (TextComponentTest, TheTimerShowsQueuedStrings)
{
    view.setActive (true);
    queue (view, 2);
    for (int i = 0; i < 100 && pending (view) > 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (shown (view), "packet 1\nsecond line\npacket 2\nsecond line\n");
}

// Select All (or a click in the text) while packets arrive: new text goes at the end, none
// is replaced or reordered, and the selection still covers what it covered.
TEST_F (TextComponentTest, NewTextGoesAtTheEndWhateverTheSelectionOrCaret)
{
    view.setBounds (0, 0, 300, 200);
    view.setActive (true);
    queue (view, 4);

    tick (view);
    tick (view);
    const auto firstTwo = shown (view);
    editor (view).selectAll();

    tick (view);
    EXPECT_EQ (shown (view), firstTwo + "packet 3\nsecond line\n");
    EXPECT_EQ (editor (view).getHighlightedRegion(), juce::Range<int> (0, firstTwo.length()));
    EXPECT_EQ (editor (view).getHighlightedText(), firstTwo);

    editor (view).setCaretPosition (3);
    tick (view);
    EXPECT_EQ (shown (view), firstTwo + "packet 3\nsecond line\npacket 4\nsecond line\n");
    EXPECT_EQ (editor (view).getCaretPosition(), 3);
}

// The view follows new text while it shows the end; scrolled up, it stays where the reader is.
TEST_F (TextComponentTest, TheViewFollowsTheEndOnlyWhileScrolledToIt)
{
    view.setBounds (0, 0, 300, 100);
    view.setActive (true);
    queue (view, 60);

    for (int i = 0; i < 30; ++i)
        tick (view);
    EXPECT_GT (viewport (view).getViewPositionY(), 0);
    EXPECT_TRUE (atEnd (view));

    viewport (view).setViewPosition (0, 0);
    for (int i = 0; i < 10; ++i)
        tick (view);
    EXPECT_EQ (viewport (view).getViewPositionY(), 0);

    const int bottom = viewport (view).getViewedComponent()->getHeight() - viewport (view).getViewHeight();
    viewport (view).setViewPosition (0, bottom);
    tick (view);
    EXPECT_TRUE (atEnd (view));
    EXPECT_GT (viewport (view).getViewPositionY(), bottom);
}

// Past the bound whole texts leave from the top; the latest stay, and a selection moves
// with the text it covers. The texts are lines of words, as packet texts are: the editor
// breaks an unbroken run of characters one glyph at a time, which is far slower.
TEST_F (TextComponentTest, TheEditorKeepsOnlyTheLatestTextsWithinItsBound)
{
    view.setActive (true);
    // Each text shows as 64 KiB: five digits, 1022 lines of 63 characters, a short last
    // line and the break after the text (the editor keeps each "\r\n" as one character).
    constexpr int size = 64 * 1024;
    constexpr int lines = 1022;
    const juce::String line = juce::String::repeatedString ("word ", 12) + "end";
    const juce::String filler = "\r\n" + juce::String::repeatedString (line + "\r\n", lines)
                                + juce::String::repeatedString ("x", size - 5 - 1 - lines * 64 - 1);
    const int texts = TextComponent::maxCharacters / size + 1;  // the last one passes the bound

    for (int i = 1; i <= texts; ++i)
    {
        view.addToQueue (juce::String::formatted ("%05d", i) + filler);
        tick (view);
        if (i == texts - 1)
            editor (view).setHighlightedRegion ({ editor (view).getTotalNumChars() - size,
                                                  editor (view).getTotalNumChars() });
    }

    const auto text = shown (view);
    EXPECT_LE (text.length(), TextComponent::maxCharacters);
    EXPECT_GE (text.length(), TextComponent::trimmedCharacters - size);
    EXPECT_EQ (text.length() % size, 0) << "only whole texts leave";
    EXPECT_TRUE (text.startsWith (juce::String::formatted ("%05d", texts - text.length() / size + 1)));
    EXPECT_TRUE (text.endsWith (juce::String::formatted ("%05d", texts) + filler.replace ("\r\n", "\n") + "\n"));

    const auto selected = editor (view).getHighlightedText();
    EXPECT_EQ (selected.length(), size);
    EXPECT_TRUE (selected.startsWith (juce::String::formatted ("%05d", texts - 1))) << selected.substring (0, 10);
}
