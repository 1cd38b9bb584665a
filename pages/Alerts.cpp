#include "pages/Alerts.h"

namespace
{
    Alerts::Presenter& presenter()
    {
        static Alerts::Presenter current;
        return current;
    }

    bool& presetAnswer()
    {
        static bool confirm = false;
        return confirm;
    }
}

void Alerts::showAlert (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    if (auto& p = presenter())
    {
        p (icon, title, message);
        return;
    }
    juce::AlertWindow::showMessageBox (icon, title, message);
}

void Alerts::askQuestion (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                          const juce::String& confirmText, const juce::String& declineText,
                          std::function<void (bool confirmed)> onAnswer)
{
    if (auto& p = presenter())
    {
        p (icon, title, message);
        if (onAnswer != nullptr)
            onAnswer (presetAnswer());
        return;
    }

    juce::AlertWindow::showOkCancelBox (icon, title, message, confirmText, declineText, nullptr,
                                        juce::ModalCallbackFunction::create ([answer = std::move (onAnswer)] (int result)
                                        {
                                            if (answer != nullptr)
                                                answer (result == 1);
                                        }));
}

void Alerts::setPresenter (Presenter newPresenter)
{
    presenter() = std::move (newPresenter);
}

void Alerts::setAnswer (bool confirm)
{
    presetAnswer() = confirm;
}
