#include "pages/PacketUI.h"

PacketUI::PacketUI (Audio& engine, PacketSniffer& packetSniffer, PacketParser& packetParser, GraphComponent& ppsGraph)
    : audio (engine), sniffer (packetSniffer), parser (packetParser), graph (ppsGraph)
{
}

PacketUI::~PacketUI() = default;

void PacketUI::resized() {}
void PacketUI::buttonClicked (juce::Button*) {}
void PacketUI::comboBoxChanged (juce::ComboBox*) {}
void PacketUI::timerCallback (int) {}
void PacketUI::newPacket (int, int) {}
void PacketUI::updateLabels (PPSData) {}
