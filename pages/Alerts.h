#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Every modal alert of the program goes through showAlert. Users always see the framework's
// modal message box; tests replace the presenter to record alerts instead of blocking on them.
namespace Alerts
{
    using Presenter = std::function<void (juce::MessageBoxIconType, const juce::String& title,
                                          const juce::String& message)>;

    // Shows a modal alert with the framework's default button (message thread).
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

    // Tests: replace the presenter (an empty function restores the modal box).
    void setPresenter (Presenter presenter);
}
