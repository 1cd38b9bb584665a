#include "pages/Alerts.h"

namespace
{
    // The area a closed alert covered is normally repainted through the X server's expose,
    // but not always: under Xvfb with openbox the closed alert's picture now and then stayed on
    // the window below until something else repainted it. Every window is repainted once
    // shortly after an alert closes.
    void repaintWindowsSoon()
    {
        juce::Timer::callAfterDelay (100, [] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = desktop.getComponent (i))
                    window->repaint();
        });
    }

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
    repaintWindowsSoon();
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
                                        juce::ModalCallbackFunction::create ([answer = std::move (onAnswer)] (int result) {
                                            repaintWindowsSoon();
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
