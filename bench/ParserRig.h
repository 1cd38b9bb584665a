#pragma once

#include "audio/Audio.h"
#include "parser/PacketParser.h"
#include "parser/PortNameFiles.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

// The parser with the real engine (no device) and views, for timing parsePacket.
struct ParserRig
{
    Audio audio { false };
    PacketGraphicsComponent graphics;
    TextComponent textView;
    PacketParser parser { audio, graphics, textView,
                          PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources")) };

    // What the audio thread does at every block: keep the engine's queue from filling up.
    void drainEngineQueue() { audio.packetFifo.finishedRead (audio.packetFifo.getNumReady()); }
};
