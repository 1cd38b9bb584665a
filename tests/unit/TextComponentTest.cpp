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
