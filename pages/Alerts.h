#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Every modal alert of the program goes through showAlert or askQuestion. Users always see the
// framework's modal boxes; tests replace the presenter to record alerts instead of blocking on
// them, and choose how questions are answered.
namespace Alerts
{
    using Presenter = std::function<void (juce::MessageBoxIconType, const juce::String& title,
                                          const juce::String& message)>;

    // Shows a modal alert with the framework's default button (message thread).
    void showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message);

    // Asks a question with two buttons without blocking; onAnswer gets true for the first
    // (confirming) button, false for the other or when the box is dismissed. With a test's
    // presenter the question is presented like an alert and answered at once as setAnswer chose.
    void askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                      const juce::String& confirmText, const juce::String& declineText,
                      std::function<void (bool confirmed)> onAnswer);

    // Tests: replace the presenter (an empty function restores the modal box).
    void setPresenter (Presenter presenter);
    // Tests: the answer questions get while a presenter is set (false unless chosen).
    void setAnswer (bool confirm);
}
