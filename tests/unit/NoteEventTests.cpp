// The engine's note-event stream and what carries it to other programs: the lock-free ring
// from the audio thread, the events the engine's mapping decides, the MIDI mapping, the MIDI
// file read back, OSC received on loopback, and the Settings panel's choices.

#include "AudioTestSupport.h"

#include <juce_osc/juce_osc.h>

#include <algorithm>
#include <thread>

#include "audio/MidiFileRecorder.h"
#include "audio/MidiNoteMapper.h"
#include "audio/NoteEventRing.h"
#include "audio/NoteEventSender.h"
#include "audio/OscNoteOutput.h"
#include "pages/OtherProgramsComponent.h"
#include "support/ComponentTestSupport.h"

using namespace audiotest;

namespace
{
    // Builds an event with its protocol fixed to UDP and velocity 100 unless given; fields not set
    // here keep NoteEvent's defaults.
    NoteEvent noteEvent (NoteEvent::Kind kind, int note, int voiceType, double seconds, int velocity = 100)
    {
        NoteEvent e;
        e.kind = kind;
        e.protocol = udpProtocol;
        e.note = note;
        e.velocity = velocity;
        e.voiceType = voiceType;
        e.seconds = seconds;
        return e;
    }

    // Empties the engine's ring, so a second call returns only events written since.
    std::vector<NoteEvent> drain (Audio& audio)
    {
        std::vector<NoteEvent> events;
        audio.getNoteEvents().popAll ([&] (const NoteEvent& e) { events.push_back (e); });
        return events;
    }

    // Keeps the given kind in the original order.
    std::vector<NoteEvent> ofKind (const std::vector<NoteEvent>& events, NoteEvent::Kind kind)
    {
        std::vector<NoteEvent> matching;
        for (const auto& e : events)
            if (e.kind == kind)
                matching.push_back (e);
        return matching;
    }
}

//==============================================================================
TEST (NoteEventRing, AFullRingDropsAndCountsTheNewEvents)
{
    // With capacity 8, pushes 0 to 7 succeed and pushes 8 to 12 fail, so 13 - 8 = 5 are counted as
    // dropped.
    NoteEventRingOf<8> ring;
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (ring.push (noteEvent (NoteEvent::noteOn, i, 0, 0.0)), i < 8) << i;
    EXPECT_EQ (ring.getNumDropped(), 5u);

    std::vector<int> notes;
    ring.popAll ([&] (const NoteEvent& e) { notes.push_back (e.note); });
    EXPECT_EQ (notes, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 })) << "the oldest are kept, in order";

    // Room again after reading, across the wrap.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE (ring.push (noteEvent (NoteEvent::noteOn, 100 + i, 0, 0.0)));
    notes.clear();
    ring.popAll ([&] (const NoteEvent& e) { notes.push_back (e.note); });
    EXPECT_EQ (notes, (std::vector<int> { 100, 101, 102, 103, 104, 105 }));
}

TEST (NoteEventRing, OneProducerAndOneConsumerOnTheirOwnThreads)
{
    NoteEventRingOf<64> ring;
    constexpr int total = 200000;
    std::atomic<bool> producerDone { false };

    std::thread producer ([&] {
        for (int i = 0; i < total; ++i)
        {
            // The size field carries the sequence number, so the consumer can check order.
            auto e = noteEvent (NoteEvent::packet, 0, 0, 0.0);
            e.size = i;
            // The push result is ignored; a full ring's drops show up in getNumDropped instead.
            ring.push (e);
        }
        producerDone = true;
    });

    int received = 0;
    int last = -1;
    bool ordered = true;
    for (;;)
    {
        // Read before popping: once it is true, every push happened before this popAll, so an
        // empty ring afterwards means nothing is left to arrive.
        const bool finished = producerDone.load();
        // Strictly increasing numbers prove order and no duplicates; dropped events only leave
        // gaps.
        ring.popAll ([&] (const NoteEvent& e) { ordered = ordered && e.size > last; last = e.size; ++received; });
        if (finished && ring.isEmpty())
            break;
    }
    producer.join();

    EXPECT_TRUE (ordered) << "events arrive in the order they were pushed, none twice";
    EXPECT_EQ ((uint64_t) received + ring.getNumDropped(), (uint64_t) total) << "every event is received or counted";
}

//==============================================================================
// What the engine's mapping decides, in order, with the sample position of each decision.
TEST (EngineNoteEvents, NotesRatesAndTheSessionInTheOrderDecided)
{
    OfflineEngine engine;
    engine.audio.setNoteEventsEnabled (true);

    // Starting the capture produces sessionStart and allNotesOff, the first two events expected
    // below.
    engine.post (ParameterChange::command (ParameterChange::captureStarted));
    engine.setWaveform (udpProtocol, sineVoice);
    engine.post (ipPacket (udpProtocol, 64, 100));
    // The five rates expected below, 40 to 80, show these types run from 4 to 8, each posted as
    // type * 10.
    for (int type = DataToBeMapped::totalRate; type <= DataToBeMapped::icmpRate; ++type)
        engine.postRate (type, (float) (type * 10));
    // Half a second covers the 200 ms note, so its off is decided within this render.
    engine.render (blocksFor (0.5));
    engine.post (ParameterChange::command (ParameterChange::captureStopped));
    engine.render (1);

    const auto events = drain (engine.audio);
    std::vector<int> kinds;
    for (const auto& e : events)
        kinds.push_back (e.kind);
    EXPECT_EQ (kinds, (std::vector<int> { NoteEvent::sessionStart, NoteEvent::allNotesOff, NoteEvent::packet,
                                          NoteEvent::noteOn, NoteEvent::rates, NoteEvent::noteOff, NoteEvent::sessionStop }));
    ASSERT_EQ (events.size(), 7u);

    // Indices follow the kind order checked above: packet 2, note on 3, rates 4, note off 5.
    const auto& packet = events[2];
    EXPECT_EQ (packet.protocol, udpProtocol);
    EXPECT_EQ (packet.size, 100);
    EXPECT_EQ (packet.ttl, 64);

    const auto& on = events[3];
    const auto& off = events[5];
    EXPECT_EQ (on.protocol, udpProtocol);
    EXPECT_EQ (on.voiceType, sineVoice) << "the note's channel follows the protocol's waveform";
    EXPECT_EQ (on.velocity, NoteChooser::velocityFromTtl (64));
    EXPECT_EQ (off.note, on.note);
    EXPECT_EQ (off.voiceType, sineVoice);
    EXPECT_EQ (on.samplePosition, 0);
    // The rates come after the note: it lasts the default 200 ms, to the sample.
    EXPECT_EQ (off.samplePosition, samplesFor (0.2));
    // The time in seconds is derived from the sample position at the engine's sample rate.
    EXPECT_DOUBLE_EQ (off.seconds, (double) off.samplePosition / sampleRate);

    const auto& rates = events[4];
    EXPECT_EQ ((std::vector<float> (rates.ratesPerSecond, rates.ratesPerSecond + 5)), (std::vector<float> { 40, 50, 60, 70, 80 }));
}

TEST (EngineNoteEvents, HeldTcpNotesWithTheirVibratoRate)
{
    OfflineEngine engine;
    engine.audio.setNoteEventsEnabled (true);

    // Connection 5 opens with TTL 64 and carries 80 packets, all rendered in the first block.
    engine.post (tcpConnectionPacket (ConnectionEvent::opened, 5, 64));
    for (int i = 0; i < 80; ++i)
        engine.post (tcpConnectionPacket (ConnectionEvent::traffic, 5));
    engine.render (1);
    // The vibrato refresh comes after the first block, when the 80 packets are counted.
    engine.post (ParameterChange::command (ParameterChange::refreshVibratoRates));
    engine.post (tcpConnectionPacket (ConnectionEvent::closed, 5));
    engine.render (1);

    const auto events = drain (engine.audio);
    const auto ons = ofKind (events, NoteEvent::noteOn);
    const auto vibrato = ofKind (events, NoteEvent::vibrato);
    const auto modulation = ofKind (events, NoteEvent::modulation);
    const auto offs = ofKind (events, NoteEvent::noteOff);

    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].velocity, NoteChooser::velocityFromTtl (64) / 3) << "a held note is quiet";
    EXPECT_EQ (ons[0].voiceType, sineVoice) << "TCP plays the sine waveform by default";
    ASSERT_EQ (vibrato.size(), 1u);
    EXPECT_EQ (vibrato[0].note, ons[0].note);
    EXPECT_FLOAT_EQ (vibrato[0].value, 8.0f) << "80 packets in the last second: 8 Hz";
    ASSERT_EQ (modulation.size(), 1u);
    EXPECT_FLOAT_EQ (modulation[0].value, 8.0f);
    ASSERT_EQ (offs.size(), 1u) << "the close ends the held note";
    EXPECT_EQ (offs[0].note, ons[0].note);
    // The close is rendered in the second block, so its note off is stamped at that block's first
    // sample.
    EXPECT_EQ (offs[0].samplePosition, blockSize);
    // 82 packet events: one for the open, 80 for the traffic and one for the close.
    EXPECT_EQ (ofKind (events, NoteEvent::packet).size(), 82u);
}

// Notes due inside a block are stamped with their own sample, whatever the block size, and
// are first heard at the output the limiter's look-ahead after it.
TEST (EngineNoteEvents, EachNoteCarriesTheSampleWhereItSounds)
{
    // A protocol and the absolute sample at which its packet is posted.
    struct Due
    {
        int protocol;
        int64_t sample;
    };
    // 4096 is a multiple of every block size tried; 1037 and 3885 (7 * 512 + 301) fall inside
    // blocks.
    const Due dues[] = { { udpProtocol, 1037 }, { icmpProtocol, 7 * 512 + 301 }, { tcpProtocol, 4096 } };

    for (const int samplesPerBlock : { 64, 512, 2048 })
    {
        for (const auto& due : dues)
        {
            SCOPED_TRACE (juce::String (samplesPerBlock) + "-sample blocks, note due at " + juce::String (due.sample));
            OfflineEngine engine;  // a silent engine: the note's sound is the first
            engine.audio.setNoteEventsEnabled (true);
            // Posts at an absolute sample rather than at the start of the next block.
            ASSERT_TRUE (engine.audio.postPacketDataAt (DataToBeMapped::forPacket (due.protocol, ipPacket (due.protocol, 64, 200)), due.sample));

            // Enough blocks to reach 0.3 s past the due sample, so the 200 ms note also ends;
            // index 0 takes the first returned buffer.
            const auto left = engine.render ((int) (due.sample + samplesFor (0.3)) / samplesPerBlock + 1, 2, samplesPerBlock)[0];
            const auto events = drain (engine.audio);
            const auto ons = ofKind (events, NoteEvent::noteOn);
            const auto offs = ofKind (events, NoteEvent::noteOff);
            ASSERT_EQ (ons.size(), 1u);
            ASSERT_EQ (offs.size(), 1u);
            EXPECT_EQ (ons[0].protocol, due.protocol);
            EXPECT_EQ (ons[0].samplePosition, due.sample);
            EXPECT_DOUBLE_EQ (ons[0].seconds, (double) due.sample / sampleRate);
            EXPECT_EQ (offs[0].samplePosition, due.sample + samplesFor (0.2)) << "the default 200 ms, to the sample";

            // A voice's first sample or two may be 0 (its envelope starts from nothing).
            const auto heard = (int64_t) (std::find_if (left.begin(), left.end(), [] (float x) { return x != 0.0f; }) - left.begin());
            // The limiter's look-ahead; the first sound may come up to two samples after it.
            const int delay = engine.audio.getOutputLatencySamples();
            EXPECT_GE (heard, due.sample + delay);
            EXPECT_LE (heard, due.sample + delay + 2);
        }
    }

    // The end-to-end comparison of MIDI files with rendered WAVs allows for this delay.
    EXPECT_EQ (OfflineEngine().audio.getOutputLatencySamples(), samplesFor (0.0015));
}

TEST (EngineNoteEvents, NothingIsWrittenWhileTheStreamIsOff)
{
    OfflineEngine engine;
    engine.post (ipPacket (udpProtocol, 64, 100));
    engine.render (blocksFor (0.4));
    EXPECT_TRUE (engine.audio.getNoteEvents().isEmpty());
    // One saw voice is playing even with the stream off.
    EXPECT_EQ (engine.activeVoices (sawVoice), 1) << "the sound is the same either way";
}

//==============================================================================
TEST (MidiNoteMapping, ChannelsVelocitiesRetriggersAndTheModulationWheel)
{
    MidiNoteMapper mapper;
    std::vector<juce::MidiMessage> sent;
    const MidiNoteMapper::Output collect = [&] (const juce::MidiMessage& m) { sent.push_back (m); };

    struct Step
    {
        NoteEvent event;
        std::vector<juce::String> expected;
    };
    auto modulation = noteEvent (NoteEvent::modulation, 0, sineVoice, 0.4);
    modulation.value = 7.5f;
    // Triangle maps to channel 1, square to 4, sine to 2; a repeated note on sends an off first;
    // allNotesOff ends only the note still sounding; packets send nothing.
    const Step steps[] = {
        { noteEvent (NoteEvent::noteOn, 60, triangleVoice, 0.0), { "on 1 60 100" } },
        { noteEvent (NoteEvent::noteOn, 62, squareVoice, 0.1, 0), { "on 4 62 1" } },  // velocity 0 would be an off
        { noteEvent (NoteEvent::noteOn, 60, triangleVoice, 0.2), { "off 1 60", "on 1 60 100" } },
        { noteEvent (NoteEvent::noteOff, 60, triangleVoice, 0.3), { "off 1 60" } },
        { noteEvent (NoteEvent::noteOff, 60, triangleVoice, 0.35), {} },  // already silent
        { modulation, { "cc 2 1 64" } },
        { noteEvent (NoteEvent::allNotesOff, 0, 0, 0.5), { "off 4 62" } },
        { noteEvent (NoteEvent::packet, 0, 0, 0.6), {} },
    };

    for (const auto& step : steps)
    {
        sent.clear();
        mapper.map (step.event, collect);
        std::vector<juce::String> described;
        for (const auto& m : sent)
        {
            // Every message carries the event's time in seconds as its timestamp.
            EXPECT_DOUBLE_EQ (m.getTimeStamp(), step.event.seconds);
            if (m.isNoteOn())
                described.push_back ("on " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber()) + " "
                                     + juce::String ((int) m.getVelocity()));
            else if (m.isNoteOff())
                described.push_back ("off " + juce::String (m.getChannel()) + " " + juce::String (m.getNoteNumber()));
            else if (m.isController())
                described.push_back ("cc " + juce::String (m.getChannel()) + " " + juce::String (m.getControllerNumber()) + " "
                                     + juce::String (m.getControllerValue()));
        }
        EXPECT_EQ (described, step.expected) << "event at " << step.event.seconds;
    }
}

//==============================================================================
TEST (MidiFileRecording, NotesLandAtTheirRealTimeOnTheirChannels)
{
    const auto file = juce::File::createTempFile (".mid");
    juce::String error;
    // Returns null and fills error when the file cannot be written.
    auto recorder = MidiFileRecorder::create (file, error);
    ASSERT_NE (recorder, nullptr) << error;

    recorder->add (noteEvent (NoteEvent::noteOn, 60, triangleVoice, 0.5));
    recorder->add (noteEvent (NoteEvent::noteOn, 67, sawVoice, 1.25));
    recorder->add (noteEvent (NoteEvent::noteOff, 60, triangleVoice, 1.5));
    recorder->add (noteEvent (NoteEvent::noteOn, 72, squareVoice, 2.0));
    recorder->add (noteEvent (NoteEvent::sessionStop, 0, 0, 2.5));  // ends what still sounds
    ASSERT_TRUE (recorder->finish (error)) << error;

    juce::FileInputStream in (file);
    juce::MidiFile score;
    ASSERT_TRUE (score.readFrom (in));
    score.convertTimestampTicksToSeconds();
    // Two tracks are expected; the notes are read from the second, track 1.
    ASSERT_EQ (score.getNumTracks(), 2);

    struct Note
    {
        int channel, number;
        double on, off;
    };
    std::vector<Note> notes;
    // A copy, so updateMatchedPairs can link each note on to its note off.
    juce::MidiMessageSequence track (*score.getTrack (1));
    track.updateMatchedPairs();
    for (int i = 0; i < track.getNumEvents(); ++i)
        if (const auto* e = track.getEventPointer (i); e->message.isNoteOn())
            notes.push_back ({ e->message.getChannel(), e->message.getNoteNumber(), e->message.getTimeStamp(),
                               e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp() : -1.0 });

    ASSERT_EQ (notes.size(), 3u);
    // Saw plays on channel 3; notes 67 and 72, still sounding, are closed at the stop's 2.5 s.
    const Note expected[] = { { 1, 60, 0.5, 1.5 }, { 3, 67, 1.25, 2.5 }, { 4, 72, 2.0, 2.5 } };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (notes[i].channel, expected[i].channel);
        EXPECT_EQ (notes[i].number, expected[i].number);
        EXPECT_NEAR (notes[i].on, expected[i].on, 0.001);
        EXPECT_NEAR (notes[i].off, expected[i].off, 0.001) << "every note is closed, the last by the stop";
    }
    file.deleteFile();
}

TEST (MidiFileRecording, AnUnwritablePathIsRefusedWithItsReason)
{
    // createTempFile gives an unused name; it is then made a directory, the first path that cannot
    // be written as a file.
    const auto directory = juce::File::createTempFile ("");
    ASSERT_TRUE (directory.createDirectory());

    // A directory, a file under a subdirectory that does not exist, and a system file.
    for (const auto& path : { directory, directory.getChildFile ("missing/score.mid"), juce::File ("/proc/version") })
    {
        SCOPED_TRACE (path.getFullPathName());
        juce::String error;
        EXPECT_EQ (MidiFileRecorder::create (path, error), nullptr);
        EXPECT_TRUE (error.startsWith ("cannot write the MIDI file " + path.getFullPathName() + ": ")) << error;
    }
    directory.deleteRecursively();
}

//==============================================================================
namespace
{
    // A real OSC receiver on a loopback port of its own, collecting what arrives.
    struct LoopbackReceiver final : juce::OSCReceiver,
                                    juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
    {
        LoopbackReceiver()
        {
            // Tries ports upward from a random start between 47000 and 48999 until connect
            // succeeds.
            for (port = 47000 + juce::Random::getSystemRandom().nextInt (2000); ! connect (port); ++port) {}
            addListener (this);
        }

        // The realtime callback runs off the test thread, so the message list is only touched
        // under the lock.
        void oscMessageReceived (const juce::OSCMessage& message) override
        {
            const juce::ScopedLock lock (messagesLock);
            juce::String text = message.getAddressPattern().toString();
            for (const auto& argument : message)
            {
                text << " ";
                // Each argument is written as its type tag and value; floats get two decimals,
                // giving the f:0.00 in the expected strings.
                if (argument.isString())
                    text << "s:" << argument.getString();
                else if (argument.isInt32())
                    text << "i:" << argument.getInt32();
                else if (argument.isFloat32())
                    text << "f:" << juce::String (argument.getFloat32(), 2);
            }
            messages.add (text);
        }

        // Polls up to 200 times, 10 ms apart, about two seconds, then returns whatever arrived
        // even if fewer than count.
        juce::StringArray waitFor (int count)
        {
            for (int tries = 0; tries < 200; ++tries)
            {
                {
                    const juce::ScopedLock lock (messagesLock);
                    if (messages.size() >= count)
                        return messages;
                }
                juce::Thread::sleep (10);
            }
            const juce::ScopedLock lock (messagesLock);
            return messages;
        }

        int port = 0;
        juce::CriticalSection messagesLock;
        juce::StringArray messages;
    };
}

TEST (OscOutput, TheEngineStreamArrivesInOrderWithTheDocumentedTypes)
{
    LoopbackReceiver receiver;
    OfflineEngine engine;
    NoteEventSender sender (engine.audio);
    juce::String error;
    // Enabling OSC also turns the engine's note events on, checked next.
    ASSERT_TRUE (sender.enableOsc ("localhost", receiver.port, error)) << error;
    EXPECT_TRUE (engine.audio.areNoteEventsEnabled());

    engine.post (ParameterChange::command (ParameterChange::captureStarted));
    engine.post (ipPacket (icmpProtocol, 255, 56));
    for (int type = DataToBeMapped::totalRate; type <= DataToBeMapped::icmpRate; ++type)
        engine.postRate (type, 2.5f);
    engine.render (blocksFor (0.4));
    engine.post (ParameterChange::command (ParameterChange::captureStopped));
    engine.render (1);

    // Session start, packet, note on, rates, note off and session stop: six messages.
    const auto messages = receiver.waitFor (6);
    ASSERT_GE (messages.size(), 6) << messages.joinIntoString ("\n").toStdString();
    // The note number is read back from the received message itself; the velocity comes from TTL
    // 255.
    const juce::StringArray expected {
        "/quorbel/session s:start f:0.00",
        "/quorbel/packet s:ICMP i:56 i:255 f:0.00",
        "/quorbel/note s:ICMP i:" + messages[2].fromFirstOccurrenceOf ("s:ICMP i:", false, false).upToFirstOccurrenceOf (" ", false, false)
            + " i:" + juce::String (NoteChooser::velocityFromTtl (255)) + " i:4 f:0.00",
        "/quorbel/rates f:2.50 f:2.50 f:2.50 f:2.50 f:2.50 f:0.00",
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (messages[i], expected[i]);
    // The note's end arrives as a note message with velocity 0 at 0.20 s.
    EXPECT_TRUE (messages[4].startsWith ("/quorbel/note s:ICMP ") && messages[4].contains (" i:0 i:4 f:0.20")) << messages[4];
    EXPECT_TRUE (messages[5].startsWith ("/quorbel/session s:stop f:0.4")) << messages[5];

    sender.disableOsc();
    EXPECT_FALSE (engine.audio.areNoteEventsEnabled()) << "with every output off the engine writes nothing";
}

TEST (OscOutput, HostsAndPortsThatCannotBeUsed)
{
    struct Case
    {
        const char* host;
        int port;
        const char* message;
    };
    const Case cases[] = {
        { "no-such-host.invalid", 9000, "cannot resolve OSC host 'no-such-host.invalid': " },
        { "", 9000, "no OSC host given" },
        { "127.0.0.1", 0, "OSC port 0 is out of range (1-65535)" },
        { "127.0.0.1", 65536, "OSC port 65536 is out of range (1-65535)" },
    };
    for (const auto& c : cases)
    {
        OscNoteOutput output;
        juce::String error;
        EXPECT_FALSE (output.open (c.host, c.port, error));
        EXPECT_TRUE (error.startsWith (c.message)) << error;
    }

    // parsePort trims spaces and returns -1 for zero, values above 65535, signs, non-digits, empty
    // text and leading zeros.
    for (const auto& [text, port] : std::vector<std::pair<const char*, int>> { { "9000", 9000 }, { " 1 ", 1 }, { "65535", 65535 }, { "0", -1 }, { "65536", -1 }, { "-5", -1 }, { "90a", -1 }, { "", -1 }, { "0009000", -1 } })
        EXPECT_EQ (OscNoteOutput::parsePort (text), port) << text;
}

//==============================================================================
TEST (OtherProgramsPanel, BadChoicesBringAnAlertAndLeaveTheOutputOff)
{
    AlertRecorder alerts;
    Audio audio (false);
    OtherProgramsComponent panel (audio);
    auto& oscToggle = findDescendant<juce::ToggleButton> (panel, 0);
    auto& midiToggle = findDescendant<juce::ToggleButton> (panel, 1);
    // Index 0 is the host editor and 1 the port editor, in search order.
    auto& hostEditor = findDescendant<juce::TextEditor> (panel, 0);
    auto& portEditor = findDescendant<juce::TextEditor> (panel, 1);

    // This machine has no MIDI system: the choice says so and cannot be made.
    if (NoteEventSender::midiPortUnavailableReason().isNotEmpty())
    {
        EXPECT_FALSE (midiToggle.isEnabled());
        EXPECT_TRUE (findDescendant<juce::Label> (panel, 1).getText().startsWith ("unavailable: no MIDI system"));
    }

    struct Case
    {
        const char* host;
        const char* port;
        const char* message;
    };
    // The panel's messages are its own wording, starting with a capital letter, unlike
    // OscNoteOutput's errors.
    const Case cases[] = {
        { "127.0.0.1", "0", "The OSC port '0' is not a number from 1 to 65535." },
        { "no-such-host.invalid", "9000", "Cannot resolve OSC host 'no-such-host.invalid': " },
    };
    for (const auto& c : cases)
    {
        alerts.alerts.clear();
        hostEditor.setText (c.host);
        portEditor.setText (c.port);
        // Turning the toggle on tries to open the output at once; on failure the toggle is
        // switched back off.
        oscToggle.setToggleState (true, juce::sendNotificationSync);
        ASSERT_EQ (alerts.withTitle ("Error").size(), 1u) << c.host;
        EXPECT_TRUE (alerts.alerts[0].message.startsWith (c.message)) << alerts.alerts[0].message;
        EXPECT_FALSE (oscToggle.getToggleState());
        EXPECT_FALSE (panel.getSender().isOscEnabled());
        EXPECT_FALSE (audio.areNoteEventsEnabled());
    }

    // A usable target: on, and a new port applies at once.
    alerts.alerts.clear();
    hostEditor.setText ("127.0.0.1");
    portEditor.setText ("9000");
    oscToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (alerts.alerts.empty());
    EXPECT_TRUE (panel.getSender().isOscEnabled());
    EXPECT_TRUE (audio.areNoteEventsEnabled());

    portEditor.setText ("99999");  // restricted to five digits, but out of range
    // Called directly, as Return would, so the new port is applied now.
    portEditor.onReturnKey();
    EXPECT_EQ (alerts.withTitle ("Error").size(), 1u);
    EXPECT_FALSE (panel.getSender().isOscEnabled());
}
