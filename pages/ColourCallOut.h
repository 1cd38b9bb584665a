#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Shows a component in a call-out box on the desktop. The box is modal like any call-out box,
// with one exception: clicks on the component that opened it still reach that component, so a
// quick second click on a colour button is seen by the button (as a double click) instead of
// only closing the box. The box owns the content and deletes both when it is dismissed.
// Message thread only.
class ColourCallOut final : public juce::ModalComponentManager::Callback,
                            private juce::Timer
{
public:
    static juce::CallOutBox& launch (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea,
                                     juce::Component& opener);

    void modalStateFinished (int) override {}

private:
    class Box final : public juce::CallOutBox
    {
    public:
        Box (juce::Component& shown, juce::Rectangle<int> screenArea, juce::Component& opener);
        bool canModalEventBeSentToComponent (const juce::Component* target) override;

    private:
        juce::Component::SafePointer<juce::Component> opener;
    };

    ColourCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> screenArea, juce::Component& opener);
    void timerCallback() override;

    std::unique_ptr<juce::Component> content;
    Box box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourCallOut)
};
