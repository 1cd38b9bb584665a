#include "capture/PacketSniffer.h"

#include <sys/time.h>

#include <algorithm>
#include <cmath>

#include "capture/CaptureHandle.h"
#include "capture/DropCounter.h"
#include "capture/FramePacer.h"

namespace
{
    using Clock = WakeSignal::Clock;

    // A read that brings nothing for this long is reported to the sink as one didntGrab.
    constexpr auto quietSpell = std::chrono::seconds (1);

    // How often a live session reads libpcap's drop statistics (a system call each time).
    constexpr auto dropCheckInterval = std::chrono::milliseconds (200);

    juce::StringArray listDevices()
    {
        juce::StringArray names;
        pcap_if_t* devices = nullptr;
        char errorBuffer[PCAP_ERRBUF_SIZE] = {};

        if (pcap_findalldevs (&devices, errorBuffer) == -1)
            return names;

        for (auto* device = devices; device != nullptr; device = device->next)
            names.add (juce::String::fromUTF8 (device->name));

        pcap_freealldevs (devices);
        return names;
    }

    juce::String textOrEmpty (const char* text)
    {
        return juce::String::fromUTF8 (text != nullptr ? text : "");
    }
}  // namespace

PacketSniffer::PacketSniffer (CaptureSink& sink)
    : juce::Thread ("PacketCap"),
      packetParser (sink),
      deviceNames (listDevices()),
      captureBufferBytes (CaptureHandle::captureBufferBytes)
{
    sessionEnded.signal();
}

PacketSniffer::~PacketSniffer()
{
    signalThreadShouldExit();
    wake.notify();
    stopThread (500);
    cancelPendingUpdate();
}

juce::StringArray PacketSniffer::getAvailableDeviceTypes() const
{
    return deviceNames;
}

int PacketSniffer::initialise (const char* device, const char* filter, bool promiscuous, NetworkInfo* info)
{
    NetworkInfo unused;
    auto& record = info != nullptr ? *info : unused;

    deviceName = textOrEmpty (device);
    filterExpression = textOrEmpty (filter);
    initialised = false;

    // Filled before anything is opened, so that every failure can be worded with them.
    record.deviceName = deviceName;
    record.filterExpression = filterExpression;
    record.promiscuous = promiscuous;

    // Code 1 reports a machine without capture devices: asked for no device in particular
    // when libpcap lists none. Any other unusable name fails in libpcap with its own code.
    if (deviceName.isEmpty() && deviceNames.isEmpty())
        return publish (noDevices, nullptr, "no capture devices found");

    auto opened = CaptureHandle::openDevice (deviceName.toRawUTF8(), filterExpression.toRawUTF8(), promiscuous, record,
                                             captureBufferBytes.load());
    return publish (opened.result, std::move (opened.handle), opened.error);
}

int PacketSniffer::openFile (const juce::String& path, const char* filter, NetworkInfo* info)
{
    NetworkInfo unused;
    auto& record = info != nullptr ? *info : unused;

    record = {};
    record.deviceName = path;
    record.filterExpression = textOrEmpty (filter);

    auto opened = CaptureHandle::openFile (path, record.filterExpression.toRawUTF8());
    if (opened.result != success)
    {
        setLastError (opened.error);
        return opened.result;
    }

    deviceName = path;
    filterExpression = record.filterExpression;
    return publish (opened.result, std::move (opened.handle), opened.error);
}

bool PacketSniffer::setPlaybackSpeed (double speed)
{
    if (! std::isfinite (speed) || speed < 0.0)
        return false;

    playbackSpeed = speed;
    wake.notify();  // a frame waiting for its turn is timed afresh
    return true;
}

void PacketSniffer::setLooping (bool shouldLoop)
{
    looping = shouldLoop;
}

int PacketSniffer::publish (int result, std::unique_ptr<CaptureHandle> source, juce::String error)
{
    std::unique_ptr<CaptureHandle> replaced;
    {
        const std::lock_guard<std::mutex> lock (handOverLock);
        replaced = std::move (handOver.source);
        handOver.source = std::move (source);
        publishedGeneration = ++handOver.generation;
        initialised = result == success;
    }

    setLastError (error);
    wake.notify();  // a running session takes the new source (or ends without one) at once
    return result;
    // The replaced source closes here: it was waiting in the slot, never read by the thread.
}

std::unique_ptr<CaptureHandle> PacketSniffer::takeNewSource (juce::uint64& generation)
{
    const std::lock_guard<std::mutex> lock (handOverLock);
    generation = handOver.generation;
    return std::move (handOver.source);
}

void PacketSniffer::returnSource (std::unique_ptr<CaptureHandle> source, juce::uint64 generation, bool exhausted)
{
    std::unique_ptr<CaptureHandle> closing;
    const std::lock_guard<std::mutex> lock (handOverLock);

    if (generation != handOver.generation)
    {
        closing = std::move (source);  // superseded by a newer opening
    }
    else if (exhausted)
    {
        closing = std::move (source);  // a finished file cannot start another session
        initialised = false;
    }
    else
    {
        handOver.source = std::move (source);  // kept for the next session
    }
}

void PacketSniffer::setSnifferState (bool capturing)
{
    if (capturing)
    {
        // A thread that is only finishing (stopped, or its file ran out) is roused and given a
        // moment to end, so that this start gets a session and a thread of its own.
        if (isThreadRunning() && (threadShouldExit() || sessionEnded.wait (0)))
        {
            wake.notify();
            waitForThreadToExit (2000);
        }

        if (! isThreadRunning())
        {
            sessionEnded.reset();
            packetParser.captureStarted();  // before the thread starts: no frame during the reset
            if (! startThread())
                sessionEnded.signal();
            return;
        }

        packetParser.captureStarted();
        return;
    }

    if (isThreadRunning())
    {
        signalThreadShouldExit();
        wake.notify();
    }
    packetParser.captureStopped();
}

bool PacketSniffer::isSnifferInitialised() const
{
    return initialised;
}

bool PacketSniffer::waitForSessionEnd (int timeoutMilliseconds) const
{
    return sessionEnded.wait (timeoutMilliseconds);
}

juce::String PacketSniffer::getLastError() const
{
    const std::lock_guard<std::mutex> lock (errorLock);
    return lastError;
}

void PacketSniffer::setLastError (const juce::String& error)
{
    const std::lock_guard<std::mutex> lock (errorLock);
    lastError = error;
}

void PacketSniffer::run()
{
    packetCount = 0;
    setLastError ({});  // a refused opening before this session is no reason for its end
    const auto startTime = juce::Time::getCurrentTime();

    juce::uint64 generation = 0;
    auto source = takeNewSource (generation);
    DropCounter drops;
    const auto end = captureFrames (source, generation, drops);

    drops.update();
    packetParser.framesDropped (drops.getTotal());
    packetParser.sessionStats (packetCount, juce::Time::getCurrentTime() - startTime);

    const bool finishedByItself = end == SessionEnd::sourceFinished || end == SessionEnd::sourceFailed;
    returnSource (std::move (source), generation, finishedByItself);

    // Ended without a stop: the sink hears captureStopped as after a stop, on its thread.
    if (finishedByItself)
        triggerAsyncUpdate();

    sessionEnded.signal();
}

void PacketSniffer::handleAsyncUpdate()
{
    packetParser.captureStopped();

    if (onSourceFinished != nullptr)
        onSourceFinished();
}

PacketSniffer::SessionEnd PacketSniffer::captureFrames (std::unique_ptr<CaptureHandle>& source, juce::uint64& generation,
                                                        DropCounter& drops)
{
    wake.clear();
    drops.takeSource (source != nullptr ? source->get() : nullptr);
    auto nextDropCheck = Clock::now() + dropCheckInterval;

    const auto checkDrops = [&] (Clock::time_point now) {
        if (now < nextDropCheck)
            return;
        nextDropCheck = now + dropCheckInterval;
        if (drops.update())
            packetParser.framesDropped (drops.getTotal());
    };

    double speed = playbackSpeed;
    FramePacer pacer (speed);
    int framesThisPass = 0;        // of a file, since it was opened or started over
    auto lastNews = Clock::now();  // the last frame or didntGrab

    // A live device kept open between sessions has buffered what passed meanwhile; a session
    // starts with what arrives after it began. Skipping ends with the first read that finds the
    // buffer empty or a frame from after the start, so a clock step later cannot hide frames.
    timeval sessionStart {};
    gettimeofday (&sessionStart, nullptr);
    bool skippingBuffered = true;

    const auto reportQuietSpell = [this, &lastNews] {
        packetParser.didntGrab();
        lastNews = Clock::now();
    };

    // A new pace is timed from the next frame on, not from the start of the file.
    const auto takeNewSpeed = [&] {
        const double wanted = playbackSpeed;
        if (wanted == speed)
            return false;
        speed = wanted;
        pacer = FramePacer (speed);
        return true;
    };

    // Waits for a recorded frame's turn; false if a stop or a new source came first. A new
    // speed times this frame afresh, so it is due at once.
    const auto waitUntilDue = [&] (const timeval& recorded) {
        auto due = pacer.dueTime (recorded, Clock::now());
        while (Clock::now() < due)
        {
            const auto outcome = wake.waitUntil (-1, std::min (due, lastNews + quietSpell));
            if (outcome == WakeSignal::Outcome::woken && (threadShouldExit() || publishedGeneration != generation))
                return false;
            if (outcome == WakeSignal::Outcome::woken && takeNewSpeed())
                due = pacer.dueTime (recorded, Clock::now());
            if (Clock::now() >= lastNews + quietSpell)
                reportQuietSpell();
        }
        return true;
    };

    while (! threadShouldExit())
    {
        if (publishedGeneration != generation)
        {
            drops.takeSource (nullptr);           // the figures of the one read so far are kept
            source = takeNewSource (generation);  // the one read so far closes here, on this thread
            drops.takeSource (source != nullptr ? source->get() : nullptr);
            speed = playbackSpeed;
            pacer = FramePacer (speed);
            framesThisPass = 0;
            lastNews = Clock::now();
        }

        takeNewSpeed();

        if (source == nullptr)
            return SessionEnd::sourceDropped;

        pcap_t* const pcap = source->get();
        const auto kind = source->getKind();
        const bool live = kind == CaptureHandle::Kind::device;

        // A stream is read only once more of it has arrived, so that waiting stays stoppable.
        if (kind == CaptureHandle::Kind::stream)
        {
            const auto outcome = wake.waitUntil (source->getSelectableFd(), lastNews + quietSpell);
            if (outcome == WakeSignal::Outcome::timedOut)
                reportQuietSpell();
            if (outcome != WakeSignal::Outcome::inputReady)
                continue;
        }

        pcap_pkthdr* header = nullptr;
        const u_char* frame = nullptr;
        const int got = pcap_next_ex (pcap, &header, &frame);

        if (got == 1)
        {
            if (live && skippingBuffered)
            {
                skippingBuffered = timercmp (&header->ts, &sessionStart, <);
                if (skippingBuffered)
                    continue;
            }
            if (! live && speed > 0.0 && ! waitUntilDue (header->ts))
                continue;  // the frame is dropped with the session or the source it came from

            auto delivered = *header;
            delivered.caplen = std::min<bpf_u_int32> (delivered.caplen, CaptureHandle::snapshotLength);
            packetParser.parsePacket (++packetCount, delivered, frame);
            ++framesThisPass;
            lastNews = Clock::now();
            if (live)
                checkDrops (lastNews);
            continue;
        }

        if (! live)
        {
            if (got == PCAP_ERROR_BREAK)
            {
                // A pass without a frame would start over without end, and without a pause.
                if (! looping || kind != CaptureHandle::Kind::file || framesThisPass == 0)
                    return SessionEnd::sourceFinished;  // end of the file

                auto reopened = source->reopen();
                if (reopened.handle == nullptr)
                {
                    setLastError (reopened.error);
                    return SessionEnd::sourceFailed;
                }
                source = std::move (reopened.handle);
                pacer = FramePacer (speed);
                framesThisPass = 0;
                continue;
            }

            setLastError (source->getName() + ": " + juce::String (pcap_geterr (pcap)));
            return SessionEnd::sourceFailed;
        }

        if (got == 0)
        {
            skippingBuffered = false;
            checkDrops (Clock::now());
            if (wake.waitUntil (source->getSelectableFd(), lastNews + quietSpell) == WakeSignal::Outcome::timedOut)
                reportQuietSpell();
            continue;
        }

        // A failed read counts as a second without a frame, and takes that second: a device
        // that went away must not make the loop spin.
        reportQuietSpell();
        wake.waitUntil (-1, Clock::now() + quietSpell);
        lastNews = Clock::now();
    }

    return SessionEnd::stopped;
}
