#include "pages/Alerts.h"

namespace
{
    Alerts::Presenter& presenter()
    {
        static Alerts::Presenter current;
        return current;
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

void Alerts::setPresenter (Presenter newPresenter)
{
    presenter() = std::move (newPresenter);
}
