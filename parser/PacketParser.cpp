/*
 * Decodes each captured frame under frameLock, counts it and tracks its TCP connection, then sends
 * the resulting record to the sound engine and the sampler. Texts and graphics updates are handed
 * to the message thread only after the lock is released. The parser's own timers use negative
 * MultiTimer ids; ids 0-3 time each protocol's sampling pause, and timerCallback dispatches on the
 * id. The connection timer runs only while the tracker lists connections: a tracked segment starts
 * it, and connectionTick stops it once the list is empty.
 */
#include "parser/PacketParser.h"

#include <chrono>

#include "audio/Audio.h"
#include "parser/TextBatchCallback.h"
#include "parser/UpdateGraphicsCallback.h"
#include "views/PacketGraphicsComponent.h"
#include "views/TextComponent.h"

#include <cstring>

namespace
{
    // Period of the pair timer, so each posted pair count covers one second.
    constexpr int pairTickMs = 1000;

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
            // memcpy reads each host-order group without relying on alignment; a group holding
            // 0x2001 becomes bytes 0x20, 0x01.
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
        // true asks for IPv6 addresses as well, which are kept apart from IPv4 addresses in the
        // context.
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

    // The record of a connection that ended without its closing segments: timed out or
    // pushed out of a full list.
    PacketData connectionEndRecord (int connectionId) noexcept
    {
        // Only these fields are set; the rest keep PacketData's zero defaults.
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
      decoderContext (findThisMachine()),
      textBatch (maxTextsPerBatch)
{
    // The pointers refer to this parser's own tables, moved in above, so they stay valid for as
    // long as the parser lives.
    decoderContext.tcpPorts = &tcpPortNames;
    decoderContext.udpPorts = &udpPortNames;
    // Seeding from the clock gives connection ids that differ between runs unless setRandomSeed
    // overrides it.
    connections.setRandomSeed (juce::Time::currentTimeMillis());
}

PacketParser::~PacketParser()
{
    // Stops the four own timers; the sampling-pause timers (ids 0-3) are not stopped here.
    stopTimer (pairTimer);
    stopTimer (rateTimer);
    stopTimer (addressReportTimer);
    stopTimer (connectionTimer);
}

//==============================================================================
void PacketParser::parsePacket (int64_t packetNumber, pcap_pkthdr header, const unsigned char* frame)
{
    // Filled under the lock but posted after it is released, so frameLock is never held while
    // handing text to the message thread.
    juce::String text;

    {
        const std::lock_guard<std::mutex> frameScope (frameLock);

        packetText.clear();
        // Recorded for didntGrab, which reads it without taking frameLock.
        const bool showText = textOutput.isActive();
        textActive = showText;

        DecodeResult decoded;
        decoder.decode (packetNumber, frame, header.caplen, packetText, decoded);

        // Every frame is counted, including frames that give no routed record.
        statistics.countFrame (decoded.countedProtocol);

        if (decoded.hasAddresses)
            statistics.addAddresses (decoded.sourceAddress, decoded.destinationAddress);

        // A copy, so trackConnection can add the connection fields while decoded stays as the
        // decoder left it.
        auto data = decoded.data;

        if (decoded.isTcpSegment)
            trackConnection (decoded, data);

        // Sends directly rather than through routeData, because the index is already checked here.
        if (decoded.routed && isProtocolIndex (data.protocol))
            sendToEngineAndAnimation (data.protocol, data);

        // The tap receives the text whether or not the view is showing.
        if (decoded.postText)
            if (auto* textTapToUse = textTap.load())
                textTapToUse->textProduced (packetText.data(), packetText.size());

        // The UTF-8 conversion is done only when the view will show the text.
        if (decoded.postText && showText)
            text = juce::String::fromUTF8 (packetText.data(), packetText.size());
    }

    if (text.isNotEmpty())
        post (std::move (text));
}

void PacketParser::trackConnection (const DecodeResult& decoded, PacketData& data)
{
    const auto outcome = connections.track (decoded.sourceAddress, decoded.destinationAddress,
                                            decoded.sourcePort, decoded.destinationPort, decoded.tcpFlags,
                                            steadyMilliseconds());

    // A nonzero id means a connection is listed, so the time-out timer must be running.
    if (outcome.connectionId != 0)
        keepConnectionTimerRunning();

    // A connection pushed out of a full list ends as a time-out does.
    if (outcome.evictedConnectionId != 0)
        sendToEngineAndAnimation (tcpProtocol, connectionEndRecord (outcome.evictedConnectionId));

    data.connectionOpened = outcome.connectionOpened;
    data.connectionTraffic = outcome.connectionTraffic;
    data.connectionClosed = outcome.connectionClosed;

    // connectionId changes only on a match; otherwise it keeps the decoder's value.
    if (outcome.matched)
        data.connectionId = outcome.connectionId;
}

// Under frameLock, so that the tick cannot stop the timer between this test and a new
// connection being listed.
void PacketParser::keepConnectionTimerRunning()
{
    // The flag makes only the first listed connection start the timer; later segments leave its
    // running period alone.
    if (connectionTimerRunning)
        return;

    connectionTimerRunning = true;
    startTimer (connectionTimer, connectionTickMs.load());
}

juce::int64 PacketParser::steadyMilliseconds() noexcept
{
    using namespace std::chrono;
    // A steady clock, so changes to the wall clock neither expire connections early nor keep them
    // alive.
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}

//==============================================================================
void PacketParser::routeData (int protocolIndex, PacketData data)
{
    // An index outside 0-3 asserts in debug builds and drops the record.
    if (! isProtocolIndex (protocolIndex))
    {
        jassertfalse;
        return;
    }

    sendToEngineAndAnimation (protocolIndex, data);
}

void PacketParser::sendToEngineAndAnimation (int protocolIndex, const PacketData& data)
{
    // A refusal counts as a loss only when something drains the queue; otherwise a full queue is
    // expected.
    if (! audio.postPacketData (DataToBeMapped::forPacket (protocolIndex, data))
        && soundPlayed.load (std::memory_order_relaxed))
        statistics.countEngineSkipped();

    // When the sampler takes the record, one graphics message is posted and the protocol's timer
    // (id equal to the index) is started; when it fires, endSamplingPause ends the pause.
    if (sampler.offer (protocolIndex, data))
    {
        (new UpdateGraphicsCallback (selfReference))->post();
        startTimer (protocolIndex, sampler.getInterval());
    }
}

int64_t PacketParser::getPacketCount (int protocolIndex) const noexcept
{
    return statistics.getPacketCount (protocolIndex);
}

void PacketParser::updateGraphics()
{
    sampler.deliverWaiting();
}

void PacketParser::endSamplingPause (int protocolIndex)
{
    // Stopped first so the pause timer fires only once.
    stopTimer (protocolIndex);
    sampler.endPause (protocolIndex);
}

void PacketParser::connectionTick()
{
    std::vector<int> ended;
    {
        const std::lock_guard<std::mutex> frameScope (frameLock);
        // Ended ids are collected under the lock but routed after it is released.
        ended = connections.expire (steadyMilliseconds());

        // The emptiness test and the stop happen under the same lock as
        // keepConnectionTimerRunning, so both always agree about whether the timer runs.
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
        case pairTimer: addressPairTick(); return;
        case rateTimer: rateTick(); return;
        case addressReportTimer:
            // A one-shot: stopped before printing so the report appears once per stop.
            stopTimer (addressReportTimer);
            printIPs (true);
            return;
        case connectionTimer: connectionTick(); return;
        default: break;
    }

    // Any other id is ignored unless it is a protocol index.
    if (isProtocolIndex (timerId))
        endSamplingPause (timerId);
}

void PacketParser::addressPairTick()
{
    audio.postPacketData (DataToBeMapped::forPairCount (statistics.takeAddressPairCount()));
}

void PacketParser::rateTick()
{
    // The five rates are each posted as a separate queue entry.
    const PPSData rates = statistics.tickRates();

    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::totalRate, rates.total));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::arpRate, rates.arp));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::tcpRate, rates.tcp));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::udpRate, rates.udp));
    audio.postPacketData (DataToBeMapped::forRate (DataToBeMapped::icmpRate, rates.icmp));

    // Loaded once, so a concurrent removeListener cannot swap the pointer between the test and the
    // call.
    if (auto* current = listener.load())
        current->updateLabels (rates);
}

//==============================================================================
void PacketParser::captureStarted()
{
    // The engine is told before the state is cleared.
    audio.postParameterChange (ParameterChange::command (ParameterChange::captureStarted));

    {
        const std::lock_guard<std::mutex> frameScope (frameLock);
        // Cleared under frameLock, so a frame being decoded never sees half-reset statistics or
        // connections.
        statistics.clear();
        connections.clear();
        packetText.clear();
    }

    packetGraphics.reset();
    textOutput.reset();

    // The pair and rate timers run only between captureStarted and captureStopped.
    startTimer (pairTimer, pairTickMs);
    startTimer (rateTimer, TrafficStatistics::rateIntervalMs);
    audio.startTimer (Audio::vibratoRefreshTimerId, 1000);
}

void PacketParser::captureStopped()
{
    // Notes are stopped before the engine hears that capture ended.
    audio.postParameterChange (ParameterChange::command (ParameterChange::stopAllNotes));
    audio.postParameterChange (ParameterChange::command (ParameterChange::captureStopped));

    stopTimer (pairTimer);
    stopTimer (rateTimer);
    audio.stopTimer (Audio::vibratoRefreshTimerId);

    // jmax keeps a zero or negative delay at 1 ms, so the report is always scheduled.
    startTimer (addressReportTimer, juce::jmax (1, addressReportDelayMs.load()));
}

void PacketParser::didntGrab()
{
    const juce::String text ("Didn't grab packet\r\n");
    // The tap sees this text even when the view is not showing.
    tap (text);

    // Before the first frame of the run textActive is still false, so nothing is posted.
    if (textActive.load())
        post (text);
}

void PacketParser::framesDropped (juce::uint64 dropped)
{
    statistics.setFramesDropped (dropped);
}

void PacketParser::sessionStats (int64_t packetCount, juce::RelativeTime elapsed)
{
    auto summary = statistics.sessionSummary (packetCount, elapsed);
    tap (summary);
    post (std::move (summary));
}

void PacketParser::printIPs (bool sortFirst)
{
    const auto report = statistics.addressReport (sortFirst);
    tap (report);
    post (report);
}

void PacketParser::post (juce::String text)
{
    // One message per batch: texts added before it is delivered ride along with it.
    if (textBatch.add (std::move (text)))
        (new TextBatchCallback (selfReference))->post();
}

void PacketParser::deliverTextBatch()
{
    // take hands over the whole batch, so the next post starts a new one.
    for (auto& text : textBatch.take())
        textOutput.addToQueue (std::move (text));
}

void PacketParser::tap (const juce::String& text)
{
    if (auto* textTapToUse = textTap.load())
        textTapToUse->textProduced (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

void PacketParser::setRandomSeed (juce::int64 seed)
{
    const std::lock_guard<std::mutex> frameScope (frameLock);
    connections.setRandomSeed (seed);
}

//==============================================================================
void PacketParser::setListener (Listener* newListener)
{
    // A null pointer leaves the current listener in place.
    if (newListener != nullptr)
        listener = newListener;
}

void PacketParser::removeListener (Listener* oldListener)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Listener* expected = oldListener;
    // Clears only when oldListener is still current, so removing a listener that has already been
    // replaced does not drop its successor.
    listener.compare_exchange_strong (expected, nullptr);
}

void PacketParser::setSampleInterval (int milliseconds)
{
    sampler.setInterval (milliseconds);
}

void PacketParser::setConnectionTimeouts (int idleMilliseconds, int closingMilliseconds)
{
    {
        const std::lock_guard<std::mutex> frameScope (frameLock);
        connections.setTimeouts (idleMilliseconds, closingMilliseconds);
    }

    // A tenth of a second late at most on the real time-outs; shortened ones (tests) tick
    // often enough to keep their proportions.
    connectionTickMs = juce::jlimit (1, 100, juce::jmin (idleMilliseconds, closingMilliseconds) / 4);
}
