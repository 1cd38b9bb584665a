#include <benchmark/benchmark.h>

#include "views/TextComponent.h"

// One tick of the text view (one packet's text appended) when the editor already holds
// about a given number of characters of typical packet texts, in a window-sized view. The
// editor lays out all its text on each insertion, so this cost sets how large the bound can be.
struct TextViewBench
{
    static void tick (TextComponent& view) { view.timerCallback(); }
    static int shown (const TextComponent& view) { return view.shownCharacters; }
};

namespace
{
    // A decoded TCP frame's text: a few lines of about 60 characters.
    juce::String packetText (int number)
    {
        return "Packet " + juce::String (number) + "  TCP  192.168.1.10:443 -> 10.0.0.7:40001\r\n"
                                                   "  Flags ACK PSH  Seq 1234567890  Ack 987654321  Window 64240\r\n"
                                                   "  Payload 200 bytes  TTL 64  Length 254";
    }

    void TextViewAppend (benchmark::State& state)
    {
        const auto filled = (int) state.range (0);
        TextComponent view;
        view.setBounds (0, 0, 800, 600);

        int number = 0;
        while (TextViewBench::shown (view) < filled)
        {
            view.addToQueue (packetText (++number));
            TextViewBench::tick (view);
        }

        for (auto _ : state)
        {
            view.addToQueue (packetText (++number));
            TextViewBench::tick (view);
        }

        state.counters["characters"] = TextViewBench::shown (view);
    }
}

BENCHMARK (TextViewAppend)->Arg (0)->Arg (64 * 1024)->Arg (256 * 1024)->Arg (192 * 1024)->Unit (benchmark::kMillisecond);
