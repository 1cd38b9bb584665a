#include "pages/ColourCallOut.h"

juce::CallOutBox& ColourCallOut::launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                         juce::Component& opener)
{
    // Owned by the modal manager from here on; deleted when the box leaves its modal state.
    return (new ColourCallOut (std::move (content), screenArea, opener))->box;
}

ColourCallOut::ColourCallOut (std::unique_ptr<juce::Component> contentToShow, juce::Rectangle<int> screenArea,
                              juce::Component& opener)
    : content (std::move (contentToShow)),
      box (*content, screenArea, opener)
{
    box.setVisible (true);
    box.enterModalState (true, this);
    startTimer (200);
}

void ColourCallOut::timerCallback()
{
    // Like any call-out box, it goes away when the program loses the foreground.
    if (! juce::Process::isForegroundProcess())
        box.dismiss();
}

ColourCallOut::Box::Box (juce::Component& shown, juce::Rectangle<int> screenArea, juce::Component& openerToPass)
    : juce::CallOutBox (shown, screenArea, nullptr),
      opener (&openerToPass)
{
}

bool ColourCallOut::Box::canModalEventBeSentToComponent (const juce::Component* target)
{
    return target != nullptr && target == opener.getComponent();
}
