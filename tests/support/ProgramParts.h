#pragma once

#include "audio/Audio.h"
#include "capture/PacketSniffer.h"
#include "parser/PacketParser.h"
#include "support/TestResources.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

// The long-lived objects that the application owns, for component tests of its pages: the
// real ones, with an engine that opens no audio device.
struct ProgramParts
{
    Audio audio { false };
    PacketGraphicsComponent packetGraphics;
    TextComponent textOutput;
    PacketParser parser { audio, packetGraphics, textOutput, testPortNames() };
    PacketSniffer sniffer { parser };
};
