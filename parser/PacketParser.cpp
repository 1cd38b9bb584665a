#include "parser/PacketParser.h"

#include <chrono>

#include "audio/Audio.h"
#include "parser/AddressText.h"
#include "parser/TextBatchCallback.h"
#include "parser/UpdateGraphicsCallback.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

#include <cstring>

namespace
{
    constexpr uint32_t broadcastAddress = 0xffffffffu;  // 255.255.255.255
    constexpr int pairTickMs = 1000;
    constexpr int rateTickMs = 200;

    // A tick of the text view shows its oldest string, then drops the rest of its backlog if
    // more than maxPending strings are left. Any batch longer than this would lose all but its
    // oldest string on the next tick, as this one does, so a batch keeps no more.
    constexpr int maxTextsPerBatch = TextComponent::maxPending + 2;

    uint32_t toHostOrder (const juce::IPAddress& address) noexcept
    {
        return ((uint32_t) address.address[0] << 24) | ((uint32_t) address.address[1] << 16)
             | ((uint32_t) address.address[2] << 8) | (uint32_t) address.address[3];
    }

    // JUCE keeps each 16-bit group of an IPv6 address as a host-order integer.
    std::array<uint8_t, 16> networkOrderIPv6 (const juce::IPAddress& address) noexcept
    {
        std::array<uint8_t, 16> bytes {};
        for (size_t i = 0; i < 8; ++i)
        {
            uint16_t group = 0;
            std::memcpy (&group, address.address + i * 2, sizeof (group));
            bytes[i * 2] = (uint8_t) (group >> 8);
            bytes[i * 2 + 1] = (uint8_t) group;
        }
        return bytes;
    }

    DecoderContext findThisMachine()
    {
        DecoderContext context;

        juce::Array<juce::IPAddress> addresses;
        juce::IPAddress::findAllAddresses (addresses, true);
        for (const auto& address : addresses)
        {
            if (! address.isIPv6)
                context.localAddresses.push_back (toHostOrder (address));
            else
                context.localIPv6Addresses.push_back (networkOrderIPv6 (address));
        }

        juce::Array<juce::MACAddress> hardwareAddresses;
        juce::MACAddress::findAllAddresses (hardwareAddresses);
        for (const auto& hardwareAddress : hardwareAddresses)
        {
            std::array<uint8_t, 6> bytes {};
            std::copy (hardwareAddress.getBytes(), hardwareAddress.getBytes() + 6, bytes.begin());
            context.localHardwareAddresses.push_back (bytes);
        }

        return context;
    }

    bool isProtocolIndex (int protocolIndex) noexcept
    {
        return protocolIndex >= 0 && protocolIndex < numProtocols;
    }

    // The record of a connection that ended without its closing segments: timed out or
    // pushed out of a full list.
    PacketData connectionEndRecord (int connectionId) noexcept
    {
        PacketData closing;
        closing.protocol = tcpProtocol;
        closing.connectionId = connectionId;
        closing.connectionClosed = true;
        return closing;
    }
}

PacketParser::PacketParser (Audio& audioToUse, PacketGraphicsComponent& packetGraphicsToUse, TextComponent& textOutputToUse,
                            PortNameTables portNames)
    : audio (audioToUse),
      packetGraphics (packetGraphicsToUse),
      textOutput (textOutputToUse),
      selfReference (this),
      tcpPortNames (std::move (portNames.tcp)),
      udpPortNames (std::move (portNames.udp)),
      decoderContext (findThisMachine())
{
    decoderContext.tcpPorts = &tcpPortNames;
    decoderContext.udpPorts = &udpPortNames;
    connections.setRandomSeed (juce::Time::currentTimeMillis());

    for (auto& count : packetCounts)
        count = 0;
    for (auto& pending : graphicsPending)
        pending = false;
}

PacketParser::~PacketParser()
{
    stopTimer (pairTimer);
    stopTimer (rateTimer);
    stopTimer (addressReportTimer);
    stopTimer (connectionTimer);
}

PacketData PacketParser::emptyPendingPacket() noexcept
{
    PacketData empty;
    empty.protocol = -1;
    return empty;
}

//==============================================================================
void PacketParser::parsePacket (int64_t packetNumber, pcap_pkthdr header, const unsigned char* frame)
{
    juce::String text;

    {
        const std::lock_guard<std::mutex> frameScope (frameLock);

        packetText.clear();
        const bool showText = textOutput.isActive();
        textActive = showText;

        DecodeResult decoded;
        decoder.decode (packetNumber, frame, header.caplen, packetText, decoded);

        if (isProtocolIndex (decoded.countedProtocol))
            ++packetCounts[(size_t) decoded.countedProtocol];

        if (decoded.hasAddresses)
            storeIPAddresses (decoded.sourceAddress, decoded.destinationAddress);

        auto data = decoded.data;

        if (decoded.isTcpSegment)
            trackConnection (decoded, data);

        if (decoded.routed && isProtocolIndex (data.protocol))
            sendToEngineAndAnimation (data.protocol, data);

        if (decoded.postText)
            if (auto* textTapToUse = textTap.load())
                textTapToUse->textProduced (packetText.data(), packetText.size());

        if (decoded.postText && showText)
            text = juce::String::fromUTF8 (packetText.data(), packetText.size());
    }

    if (text.isNotEmpty())
        post (std::move (text));
}

void PacketParser::storeIPAddresses (const IpAddress& source, const IpAddress& destination)
{
    sourceAddresses.add (source);
    destinationAddresses.add (destination);

    const std::lock_guard<std::mutex> pairScope (pairLock);
    addressPairs.add (source, destination);
}

void PacketParser::trackConnection (const DecodeResult& decoded, PacketData& data)
{
    const auto outcome = connections.track (decoded.sourceAddress, decoded.destinationAddress,
                                            decoded.sourcePort, decoded.destinationPort, decoded.tcpFlags,
                                            steadyMilliseconds());

    if (outcome.connectionId != 0)
        keepConnectionTimerRunning();

    // A connection pushed out of a full list ends as a time-out does.
    if (outcome.evictedConnectionId != 0)
        sendToEngineAndAnimation (tcpProtocol, connectionEndRecord (outcome.evictedConnectionId));

    data.connectionOpened = outcome.connectionOpened;
    data.connectionTraffic = outcome.connectionTraffic;
    data.connectionClosed = outcome.connectionClosed;

    if (outcome.matched)
        data.connectionId = outcome.connectionId;
}

// Under frameLock, so that the tick cannot stop the timer between this test and a new
// connection being listed.
void PacketParser::keepConnectionTimerRunning()
{
    if (connectionTimerRunning)
        return;

    connectionTimerRunning = true;
    startTimer (connectionTimer, connectionTickMs.load());
}

juce::int64 PacketParser::steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

//==============================================================================
void PacketParser::routeData (int protocolIndex, PacketData data)
{
    if (! isProtocolIndex (protocolIndex))
    {
        jassertfalse;
        return;
    }

    sendToEngineAndAnimation (protocolIndex, data);
}

void PacketParser::sendToEngineAndAnimation (int protocolIndex, const PacketData& data)
{
    if (! audio.postPacketData (DataToBeMapped::forPacket (protocolIndex, data))
        && soundPlayed.load (std::memory_order_relaxed))
        engineSkipped.fetch_add (1, std::memory_order_relaxed);

    if (! packetGraphics.isActive())
        return;

    // Whoever flips the flag owns this sampling pause: the capture thread and a time-out on
    // the message thread may route TCP at the same moment.
    bool pausing = false;
    if (! graphicsPending[(size_t) protocolIndex].compare_exchange_strong (pausing, true))
        return;

    {
        auto& slot = pendingPackets[(size_t) protocolIndex];
        const juce::SpinLock::ScopedLockType slotScope (slot.lock);
        slot.data = data;
    }

    (new UpdateGraphicsCallback (selfReference))->post();
    startTimer (protocolIndex, sampleInterval.load());
}

int64_t PacketParser::getPacketCount (int protocolIndex) const noexcept
{
    return isProtocolIndex (protocolIndex) ? packetCounts[(size_t) protocolIndex].load (std::memory_order_relaxed) : 0;
}

void PacketParser::updateGraphics()
{
    for (auto& slot : pendingPackets)
    {
        PacketData waiting;
        {
            const juce::SpinLock::ScopedLockType slotScope (slot.lock);
            waiting = slot.data;
            slot.data.protocol = -1;
        }

        if (waiting.protocol != -1)
            packetGraphics.newPacket (waiting);
    }
}

void PacketParser::endSamplingPause (int protocolIndex)
{
    stopTimer (protocolIndex);
    graphicsPending[(size_t) protocolIndex] = false;
}

void PacketParser::connectionTick()
{
    std::vector<int> ended;
    {
        const std::lock_guard<std::mutex> frameScope (frameLock);
        ended = connections.expire (steadyMilliseconds());

        if (connections.size() == 0)
        {
            connectionTimerRunning = false;
            stopTimer (connectionTimer);
        }
    }

    for (const int connectionId : ended)
        routeData (tcpProtocol, connectionEndRecord (connectionId));
}

//==============================================================================
void PacketParser::timerCallback (int timerId)
{
    switch (timerId)
    {
        case pairTimer:          addressPairTick(); return;
        case rateTimer:          rateTick(); return;
        case addressReportTimer: stopTimer (addressReportTimer); printIPs (true); return;
        case connectionTimer:    connectionTick(); return;
        default: break;
    }

    if (isProtocolIndex (timerId))
        endSamplingPause (timerId);
}

void PacketParser::addressPairTick()
{
    AddressPairSet lastSecond;
    {
        const std::lock_guard<std::mutex> pairScope (pairLock);
        std::swap (lastSecond, addressPairs);
    }

    // lastSecond's storage is released here, outside pairLock.
    audio.postPacketData (DataToBeMapped::forPairCount (lastSecond.size()));
}

void PacketParser::rateTick()
{
    for (size_t i = 0; i < (size_t) numProtocols; ++i)
    {
        const int64_t count = packetCounts[i].load();
        const float rate = (float) (count - previousCounts[i]) / 0.2f;
        packetsPerSecond[i] = (float) (0.5 * (double) packetsPerSecond[i] + 0.5 * (double) rate);
        previousCounts[i] = count;
    }

    PPSData rates;
    rates.arp = packetsPerSecond[arpProtocol];
    rates.tcp = packetsPerSecond[tcpProtocol];
    rates.udp = packetsPerSecond[udpProtocol];
    rates.icmp = packetsPerSecond[icmpProtocol];
    rates.total = rates.arp + rates.udp + rates.tcp + rates.icmp;

    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::totalRate, rates.total));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::arpRate, rates.arp));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::tcpRate, rates.tcp));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::udpRate, rates.udp));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::icmpRate, rates.icmp));

    if (auto* current = listener.load())
        current->updateLabels (rates);
}

//==============================================================================
void PacketParser::captureStarted()
{
    audio.postParameterChange (ParameterChange::command (ParameterChange::captureStarted));

    {
        const std::lock_guard<std::mutex> frameScope (frameLock);
        sourceAddresses.clear();
        destinationAddresses.clear();
        {
            const std::lock_guard<std::mutex> pairScope (pairLock);
            addressPairs.clear();
        }
        connections.clear();
        packetText.clear();

        for (auto& count : packetCounts)
            count = 0;
    }

    droppedFrames = 0;
    engineSkipped = 0;

    packetGraphics.reset();
    textOutput.reset();

    previousCounts.fill (0);
    packetsPerSecond.fill (0.0f);

    startTimer (pairTimer, pairTickMs);
    startTimer (rateTimer, rateTickMs);
    audio.startTimer (Audio::vibratoRefreshTimerId, 1000);
}

void PacketParser::captureStopped()
{
    audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));
    audio.postParameterChange (ParameterChange::command (ParameterChange::captureStopped));

    stopTimer (pairTimer);
    stopTimer (rateTimer);
    audio.stopTimer (Audio::vibratoRefreshTimerId);

    startTimer (addressReportTimer, juce::jmax (1, addressReportDelayMs.load()));
}

void PacketParser::didntGrab()
{
    const juce::String text ("Didn't grab packet\r\n");
    tap (text);

    // Before the first frame of the run textActive is still false, so nothing is posted.
    if (textActive.load())
        post (text);
}

void PacketParser::framesDropped (juce::uint64 dropped)
{
    droppedFrames = dropped;
}

void PacketParser::sessionStats (int64_t packetCount, juce::RelativeTime elapsed)
{
    const double seconds = elapsed.inSeconds();
    // A session that took no measurable time (one frame from a file, a stop right after the
    // first frame) has a rate of 0, not an infinite or undefined one.
    const double rate = seconds > 0.0 ? (double) packetCount / seconds : 0.0;

    juce::String statsText;
    statsText << "Captured " << packetCount << " packets in " << juce::String (seconds) << " seconds." << "\r\n"
              << "PPS = " << juce::String (rate) << "\r\n";

    // Losses are reported, never hidden; a session without any keeps the two lines alone.
    if (const auto dropped = getFramesDropped(); dropped > 0)
        statsText << "Dropped " << juce::String (dropped) << " frames (kernel or interface)." << "\r\n";
    if (const auto skipped = getEngineSkipped(); skipped > 0)
        statsText << "Sound engine skipped " << juce::String (skipped) << " packets (queue full)." << "\r\n";

    tap (statsText);
    post (std::move (statsText));
}

void PacketParser::printIPs (bool sortFirst)
{
    std::vector<AddressBook::Entry> sources, destinations;
    {
        // The capture thread may still be finishing its last frame.
        const std::lock_guard<std::mutex> frameScope (frameLock);

        if (sortFirst)
        {
            sourceAddresses.sortByCount();
            destinationAddresses.sortByCount();
        }

        sources = sourceAddresses.getEntries();
        destinations = destinationAddresses.getEntries();
    }

    juce::MemoryOutputStream report;

    const auto printBook = [&] (const char* heading, const std::vector<AddressBook::Entry>& book, bool markBroadcast)
    {
        report << heading << "\r\n";
        int number = 1;
        for (const auto& entry : book)
            report << number++ << ". " << addressText (entry.address, markBroadcast) << " (" << entry.count << ")" << "\r\n";
    };

    printBook ("Source IP addresses:", sources, false);
    printBook ("Destination IP addresses:", destinations, true);

    const auto reportText = report.toUTF8();
    tap (reportText);
    post (reportText);
}

juce::String PacketParser::addressText (const IpAddress& address, bool markBroadcast) const
{
    if (isLocalAddress (address))
        return "SELF";
    if (markBroadcast && ! address.isIPv6 && address.ipv4() == broadcastAddress)
        return "BROADCAST";

    char text[AddressText::maximumLength];
    return juce::String (text, (size_t) AddressText::format (address, text));
}

bool PacketParser::isLocalAddress (const IpAddress& address) const noexcept
{
    if (address.isIPv6)
    {
        const auto& local = decoderContext.localIPv6Addresses;
        return std::find (local.begin(), local.end(), address.bytes) != local.end();
    }
    const auto& local = decoderContext.localAddresses;
    return std::find (local.begin(), local.end(), address.ipv4()) != local.end();
}

void PacketParser::post (juce::String text)
{
    bool firstOfBatch = false;
    {
        const std::lock_guard<std::mutex> batchScope (batchLock);
        if (textBatch.size() >= maxTextsPerBatch)
            return;
        firstOfBatch = textBatch.isEmpty();
        textBatch.add (std::move (text));
    }

    // One message per batch: texts added before it is delivered ride along with it.
    if (firstOfBatch)
        (new TextBatchCallback (selfReference))->post();
}

void PacketParser::deliverTextBatch()
{
    juce::StringArray batch;
    {
        const std::lock_guard<std::mutex> batchScope (batchLock);
        batch.swapWith (textBatch);
    }

    for (auto& text : batch)
        textOutput.addToQueue (std::move (text));
}

void PacketParser::tap (const juce::String& text)
{
    if (auto* textTapToUse = textTap.load())
        textTapToUse->textProduced (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

void PacketParser::setRandomSeed (juce::int64 seed)
{
    connections.setRandomSeed (seed);
}

//==============================================================================
void PacketParser::setListener (Listener* newListener)
{
    if (newListener != nullptr)
        listener = newListener;
}

void PacketParser::removeListener (Listener* oldListener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Listener* expected = oldListener;
    listener.compare_exchange_strong (expected, nullptr);
}

void PacketParser::setSampleInterval (int milliseconds)
{
    sampleInterval = milliseconds;
}

void PacketParser::setConnectionTimeouts (int idleMilliseconds, int closingMilliseconds)
{
    connections.setTimeouts (idleMilliseconds, closingMilliseconds);

    // A tenth of a second late at most on the real time-outs; shortened ones (tests) tick
    // often enough to keep their proportions.
    connectionTickMs = juce::jlimit (1, 100, juce::jmin (idleMilliseconds, closingMilliseconds) / 4);
}
