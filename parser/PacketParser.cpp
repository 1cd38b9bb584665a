#include "parser/PacketParser.h"

// Placeholder until the decoder and statistics land.

PacketParser::PacketParser (Audio&, PacketGraphicsComponent&, TextComponent&) {}
PacketParser::~PacketParser() = default;
void PacketParser::parsePacket (int, pcap_pkthdr, const unsigned char*) {}
void PacketParser::didntGrab() {}
void PacketParser::sessionStats (int, juce::RelativeTime) {}
void PacketParser::captureStarted() {}
void PacketParser::captureStopped() {}
void PacketParser::setListener (Listener*) {}
void PacketParser::removeListener (Listener*) {}
void PacketParser::setSampleInterval (int milliseconds) { sampleInterval = milliseconds; }
void PacketParser::routeData (int, PacketData) {}
void PacketParser::updateGraphics() {}
void PacketParser::printIPs (bool) {}
void PacketParser::timerCallback (int) {}
