#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

#include "pages/Alerts.h"

// Helpers for component tests of pages and panels: run the message loop, find child controls
// by type, and record the alerts a component shows instead of blocking on them.

inline void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Every descendant of root that is a T, depth first in child order.
template <typename T>
std::vector<T*> findDescendants (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* match = dynamic_cast<T*> (child))
            found.push_back (match);
        for (auto* inner : findDescendants<T> (*child))
            found.push_back (inner);
    }
    return found;
}

// The index-th descendant of root that is a T; fails the test if there is none.
template <typename T>
T& findDescendant (juce::Component& root, size_t index = 0)
{
    auto found = findDescendants<T> (root);
    if (index >= found.size())
    {
        ADD_FAILURE() << "no descendant " << index << " of the wanted type";
        throw std::runtime_error ("missing child component");
    }
    return *found[index];
}

// While alive, alerts are recorded here instead of shown.
class AlertRecorder final
{
public:
    struct Alert
    {
        juce::MessageBoxIconType icon;
        juce::String title;
        juce::String message;
    };

    AlertRecorder()
    {
        Alerts::setPresenter ([this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message) { alerts.push_back ({ icon, title, message }); });
    }

    ~AlertRecorder()
    {
        Alerts::setPresenter (nullptr);
        Alerts::setAnswer (false);
    }

    AlertRecorder (const AlertRecorder&) = delete;
    AlertRecorder& operator= (const AlertRecorder&) = delete;

    std::vector<Alert> withTitle (const juce::String& title) const
    {
        std::vector<Alert> matching;
        for (const auto& alert : alerts)
            if (alert.title == title)
                matching.push_back (alert);
        return matching;
    }

    std::vector<Alert> alerts;
};
