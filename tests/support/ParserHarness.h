#pragma once

// A real PacketParser wired to a device-less engine and the real views, with helpers to feed
// frames, drain the engine's queues, run the message loop and read what the views received.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/Audio.h"
#include "parser/PacketParser.h"
#include "support/EngineQueues.h"
#include "support/FrameBuilder.h"
#include "support/TestResources.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

// Records every listener call.
class RecordingListener final : public PacketParser::Listener
{
public:
    void updateLabels (PPSData data) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        labels.push_back (data);
    }

    std::vector<PPSData> getLabels() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return labels;
    }

private:
    mutable std::mutex mutex;
    std::vector<PPSData> labels;
};

// Counts the blobs the animation makes: each one is added as a child component. A child that
// is deleted leaves its parent without a children-changed call, so each blob is also watched
// for its deletion to keep the count of current children true.
class BlobCounter final : private juce::ComponentListener
{
public:
    explicit BlobCounter (juce::Component& view) : component (view)
    {
        component.addComponentListener (this);
        watchNewChildren();
    }

    ~BlobCounter() override
    {
        component.removeComponentListener (this);
        for (auto* child : watched)
            child->removeComponentListener (this);
    }

    int getBlobsMade() const noexcept { return made; }

private:
    void componentChildrenChanged (juce::Component&) override
    {
        made += watchNewChildren();
    }

    void componentBeingDeleted (juce::Component& child) override
    {
        watched.removeFirstMatchingValue (&child);
    }

    int watchNewChildren()
    {
        int added = 0;
        for (auto* child : component.getChildren())
        {
            if (watched.contains (child))
                continue;
            child->addComponentListener (this);
            watched.add (child);
            ++added;
        }
        // Children removed without deletion stay watched; forget them.
        for (int i = watched.size(); --i >= 0;)
            if (watched.getUnchecked (i)->getParentComponent() != &component)
            {
                watched.getUnchecked (i)->removeComponentListener (this);
                watched.remove (i);
            }
        return added;
    }

    juce::Component& component;
    juce::Array<juce::Component*> watched;
    int made = 0;
};

struct ParserHarness
{
    Audio audio { false };
    PacketGraphicsComponent graphics;
    TextComponent textView;
    PacketParser parser { audio, graphics, textView, testPortNames() };
    int frameNumber = 0;

    ParserHarness()
    {
        // Blobs leave a view of no size at once; give the animation room to keep them.
        graphics.setSize (600, 600);
        textView.setSize (600, 600);
    }

    void feed (const frames::Bytes& frame)
    {
        parser.parsePacket (++frameNumber, frames::header (frame), frame.data());
    }

    std::vector<DataToBeMapped> drainPacketQueue() { return ::drainPacketQueue (audio); }
    std::vector<ParameterChange> drainParameterQueue() { return ::drainParameterQueue (audio); }

    static void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs the message loop until the condition holds or the limit passes; a loaded machine
    // can be late with timers, so waits for them end on the event, not on a fixed time.
    template <typename Condition>
    static bool runMessageLoopUntil (Condition condition, int limitMilliseconds = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            runMessageLoop (10);
        }
        return true;
    }

    // What the text view's editor shows (it keeps line breaks as "\n").
    std::string editorText()
    {
        auto* editor = dynamic_cast<juce::TextEditor*> (textView.getChildComponent (0));
        return editor != nullptr ? editor->getText().toStdString() : std::string();
    }

    // Shows the text view until everything posted to it has reached its editor, and returns
    // the editor's text.
    std::string shownText()
    {
        textView.setActive (true);
        auto previous = editorText();
        for (int quietTicks = 0, rounds = 0; quietTicks < 3 && rounds < 200; ++rounds)
        {
            runMessageLoop (160);
            const auto now = editorText();
            quietTicks = (now == previous) ? quietTicks + 1 : 0;
            previous = now;
        }
        textView.setActive (false);
        return previous;
    }
};
