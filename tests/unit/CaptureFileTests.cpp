// Capture files as a source: the same loop and sink as live capture, paced by the recorded time
// stamps, ended by the end of the file or by damage in it. The files in tests/data/capture were
// captured from real traffic on a veth (see make-fixtures.sh there).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "capture/FramePacer.h"
#include "capture/PacketSniffer.h"
#include "support/RecordingCaptureSink.h"

namespace
{
    using namespace std::chrono_literals;
    using Clock = RecordingCaptureSink::Clock;
    using Frame = RecordingCaptureSink::Frame;

    const std::string fixtures = QUORBEL_SOURCE_DIR "/tests/data/capture/";
    const std::string trafficPcap = fixtures + "traffic.pcap";
    const std::string trafficPcapng = fixtures + "traffic.pcapng";
    // The fixtures hold 23 frames, with 1.589 s between the first and last recorded time stamps.
    constexpr std::size_t trafficFrames = 23;
    constexpr double trafficSeconds = 1.589;  // first frame to last

    std::string readBytes (const std::string& path)
    {
        std::ifstream file (path, std::ios::binary);
        // A missing file yields an empty string.
        return { std::istreambuf_iterator<char> (file), {} };
    }

    // Assembles the four bytes at the given offset, least significant first: the bytes 06 00 00 00
    // give 6.
    uint32_t readLittleEndian32 (const std::string& bytes, std::size_t at)
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<uint8_t> (bytes[at + static_cast<std::size_t> (i)]);
        return value;
    }

    // Where each frame's record starts: pcap records after the 24-byte file header, or pcapng
    // blocks after the section header and interface description.
    std::vector<std::size_t> recordOffsets (const std::string& bytes, bool pcapng)
    {
        std::vector<std::size_t> offsets;
        // A pcap file starts with a 24-byte header, which is skipped. A pcapng file is walked from
        // its first block.
        std::size_t at = pcapng ? 0 : 24;
        // The walk stops when fewer than 16 bytes remain, the size of a pcap record header.
        while (at + 16 <= bytes.size())
        {
            if (! pcapng)
            {
                offsets.push_back (at);
                // A pcap record is a 16-byte header, with the captured length at offset 8,
                // followed by that many bytes of frame.
                at += 16 + readLittleEndian32 (bytes, at + 8);
                continue;
            }
            // Only enhanced packet blocks hold frames. Other blocks are stepped over using the
            // total length stored at offset 4.
            if (readLittleEndian32 (bytes, at) == 6)  // enhanced packet block
                offsets.push_back (at);
            at += readLittleEndian32 (bytes, at + 4);
        }
        return offsets;
    }

    class ScratchFile final
    {
    public:
        // The process id and a per-process serial number keep file names apart between test
        // processes and between the files of one test.
        explicit ScratchFile (const std::string& contents)
            : path (std::filesystem::temp_directory_path() / ("quorbel-capture-" + std::to_string (getpid()) + "-" + std::to_string (serial++)))
        {
            std::ofstream (path, std::ios::binary) << contents;
        }
        ~ScratchFile() { std::filesystem::remove (path); }
        // Copying is disabled so that only one object deletes the file.
        ScratchFile (const ScratchFile&) = delete;
        ScratchFile& operator= (const ScratchFile&) = delete;

        const std::filesystem::path path;

    private:
        static inline int serial = 0;
    };

    void expectNumberedFromOne (const std::vector<Frame>& frames)
    {
        // Numbering starts again at 1 with each session.
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ (frames[i].number, static_cast<int> (i + 1));
    }

    double secondsBetween (Clock::time_point from, Clock::time_point to)
    {
        return std::chrono::duration<double> (to - from).count();
    }
}  // namespace

class CaptureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sniffer.onSourceFinished = [this] {
            // Recording the sink's stop count when the callback runs shows whether the stop
            // reached the sink before the owner was told.
            finishedAfterStops = sink.stopCount();
            ++finishedCalls;
        };
    }

    int open (const std::string& path, const char* filter = "", NetworkInfo* info = nullptr)
    {
        // Returns a PacketSniffer result code. When info is given, it receives the attempted path
        // and filter.
        return sniffer.openFile (juce::String (path), filter, info);
    }

    // Plays the open source to its end at the given speed; false if it did not end in time.
    bool playToEnd (double speed, int timeoutMilliseconds = 10000)
    {
        // A speed of 0 plays the file as fast as possible.
        EXPECT_TRUE (sniffer.setPlaybackSpeed (speed));
        sniffer.setSnifferState (true);
        // Waits for the session to end and then for the capture thread to exit, each with the same
        // time-out.
        return sniffer.waitForSessionEnd (timeoutMilliseconds) && sniffer.waitForThreadToExit (timeoutMilliseconds);
    }

    // The end of a file reaches the sink's captureStopped through the message thread.
    void dispatchUntilFinished()
    {
        // Up to 100 rounds of 20 ms, two seconds in all.
        for (int i = 0; i < 100 && finishedCalls == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Plays a whole file at full speed and returns its frames as the reference for later
    // comparisons. The sink and the finish count are reset afterwards.
    std::vector<Frame> playIntact (const std::string& path)
    {
        EXPECT_EQ (open (path), PacketSniffer::success);
        EXPECT_TRUE (playToEnd (0.0));
        dispatchUntilFinished();
        auto frames = sink.frames();
        sink.clear();
        finishedCalls = 0;
        return frames;
    }

    RecordingCaptureSink sink;
    PacketSniffer sniffer { sink };
    int finishedCalls = 0, finishedAfterStops = -1;
};

TEST_F (CaptureFileTest, PlaysPcapAndPcapngFilesThroughTheCaptureLoop)
{
    std::vector<Frame> firstFormat;
    for (const auto& path : { trafficPcap, trafficPcapng })
    {
        SCOPED_TRACE (path);
        sink.clear();
        finishedCalls = 0;

        NetworkInfo info;
        ASSERT_EQ (open (path, "", &info), PacketSniffer::success);
        // A file source reports its path as the device name and has no network address.
        EXPECT_EQ (info.deviceName, juce::String (path));
        EXPECT_TRUE (info.networkAddress.isEmpty());
        EXPECT_TRUE (sniffer.isSnifferInitialised());
        ASSERT_TRUE (playToEnd (0.0));

        const auto frames = sink.frames();
        ASSERT_EQ (frames.size(), trafficFrames);
        expectNumberedFromOne (frames);
        // Frame 1 is ARP (EtherType 0x0806) and frame 5 is ICMP (IP protocol 1).
        EXPECT_EQ (frames[0].etherType(), 0x0806);
        EXPECT_EQ (frames[4].ipProtocol(), 1);
        // One session gives one statistics entry, and that entry counts every frame.
        ASSERT_EQ (sink.stats().size(), 1u);
        EXPECT_EQ (sink.stats()[0].packetCount, static_cast<int> (trafficFrames));

        // The end of the file ends the session as a stop does, then tells the owner.
        dispatchUntilFinished();
        EXPECT_EQ (sink.stopCount(), 1);
        EXPECT_EQ (finishedCalls, 1);
        // A value of 1 means the sink had already seen the stop when onSourceFinished ran.
        EXPECT_EQ (finishedAfterStops, 1);
        EXPECT_TRUE (sniffer.getLastError().isEmpty());
        EXPECT_FALSE (sniffer.isSnifferInitialised());  // a finished file starts nothing more

        if (firstFormat.empty())
        {
            firstFormat = frames;
            continue;
        }
        // The second format must deliver the same bytes and microseconds as the first.
        for (std::size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ (frames[i].bytes, firstFormat[i].bytes) << "frame " << i + 1;
            EXPECT_EQ (frames[i].header.ts.tv_usec, firstFormat[i].header.ts.tv_usec) << "frame " << i + 1;
        }
    }
}

TEST_F (CaptureFileTest, PacesFramesByTheirRecordedTimeStamps)
{
    for (const double speed : { 1.0, 4.0 })
    {
        SCOPED_TRACE (speed);
        sink.clear();
        ASSERT_EQ (open (trafficPcap), PacketSniffer::success);
        ASSERT_TRUE (playToEnd (speed));

        const auto frames = sink.frames();
        ASSERT_EQ (frames.size(), trafficFrames);
        for (const auto& frame : frames)
        {
            timeval recorded {};
            timersub (&frame.header.ts, &frames[0].header.ts, &recorded);
            // Each frame is due at its recorded offset from the first frame, divided by the speed.
            // At speed 4, the last frame is due about 1.589 / 4 ≈ 0.40 s after the first.
            const double due = (static_cast<double> (recorded.tv_sec) + recorded.tv_usec / 1e6) / speed;
            EXPECT_NEAR (secondsBetween (frames[0].arrived, frame.arrived), due, 0.25) << "frame " << frame.number;
        }
        EXPECT_NEAR (secondsBetween (frames[0].arrived, frames.back().arrived), trafficSeconds / speed, 0.25);
    }
}

TEST (CaptureFramePacer, MapsRecordedTimeToDueTime)
{
    const auto now = FramePacer::Clock::now();

    struct Case
    {
        const char* what;
        double speed;
        std::vector<timeval> stamps;
        std::vector<double> dueSeconds;  // after `now`, with every frame read at `now`
    };
    // Every frame is read at now, so a frame is due at now plus its recorded offset from the first
    // stamp, divided by the speed. At speed 2, the frame 0.5 s in is due 0.25 s after now, and
    // speed 0 makes every frame due at once. When the stamp steps back to 50, that frame is due at
    // once and the next frame is measured from it. At speed 1e-300 one recorded second would last
    // 1e300 s, but it is capped at 1e8 s.
    const Case cases[] = {
        { "as recorded", 1.0, { { 100, 0 }, { 100, 500000 }, { 102, 0 } }, { 0.0, 0.5, 2.0 } },
        { "twice as fast", 2.0, { { 100, 0 }, { 100, 500000 }, { 102, 0 } }, { 0.0, 0.25, 1.0 } },
        { "as fast as possible", 0.0, { { 100, 0 }, { 500, 0 } }, { 0.0, 0.0 } },
        { "clock stepped back", 1.0, { { 100, 0 }, { 101, 0 }, { 50, 0 }, { 50, 250000 } }, { 0.0, 1.0, 0.0, 0.25 } },
        { "a crawl is capped, not overflowed", 1e-300, { { 100, 0 }, { 101, 0 } }, { 0.0, 1.0e8 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FramePacer pacer (c.speed);
        for (std::size_t i = 0; i < c.stamps.size(); ++i)
            EXPECT_NEAR (secondsBetween (now, pacer.dueTime (c.stamps[i], now)), c.dueSeconds[i], 1e-6) << "frame " << i;
    }
}

TEST_F (CaptureFileTest, StopPausesAFileAndStartResumesIt)
{
    const auto intact = playIntact (trafficPcap);
    ASSERT_EQ (open (trafficPcap), PacketSniffer::success);
    ASSERT_TRUE (sniffer.setPlaybackSpeed (1.0));
    sniffer.setSnifferState (true);
    // At the recorded pace, this waits until at least six frames have arrived.
    ASSERT_TRUE (sink.waitFor ([] (const auto& s) { return s.framesUnlocked().size() >= 6; }, 5s));  // past the first ping

    const auto stoppedAt = Clock::now();
    sniffer.setSnifferState (false);
    ASSERT_TRUE (sniffer.waitForSessionEnd (2000));
    // The stop must take effect within a second, even while a frame is waiting for its due time.
    EXPECT_LT (secondsBetween (stoppedAt, Clock::now()), 1.0);
    const auto first = sink.frames();
    ASSERT_EQ (sink.stats().size(), 1u);
    // The paused session's statistics count exactly the frames delivered before the stop.
    EXPECT_EQ (sink.stats()[0].packetCount, static_cast<int> (first.size()));
    EXPECT_LT (first.size(), trafficFrames);
    // A stopped file stays initialised, so the next start resumes from where it paused.
    EXPECT_TRUE (sniffer.isSnifferInitialised());

    sink.clear();
    ASSERT_TRUE (playToEnd (0.0));
    const auto rest = sink.frames();
    // The resumed part is a new session, so its frames are numbered from 1 again.
    expectNumberedFromOne (rest);
    // The frame that was waiting for its turn when the stop came may be lost, no more.
    EXPECT_GE (first.size() + rest.size(), trafficFrames - 1);
    EXPECT_LE (first.size() + rest.size(), trafficFrames);
    // Both runs end on the file's last frame.
    EXPECT_EQ (rest.back().bytes, intact.back().bytes);
    dispatchUntilFinished();
    // Only reaching the end of the file counts as finished; the earlier stop did not.
    EXPECT_EQ (finishedCalls, 1);
}

TEST_F (CaptureFileTest, DamagedFileDeliversTheFramesBeforeTheDamageThenReportsIt)
{
    const auto pcap = readBytes (trafficPcap);
    const auto pcapng = readBytes (trafficPcapng);
    const auto pcapRecords = recordOffsets (pcap, false);
    const auto pcapngRecords = recordOffsets (pcapng, true);
    // Both fixtures must split into 23 records for the damage offsets below to land on frame 10.
    ASSERT_EQ (pcapRecords.size(), trafficFrames);
    ASSERT_EQ (pcapngRecords.size(), trafficFrames);
    const auto intact = playIntact (trafficPcap);

    // Frame 10 is damaged in each copy; frames 1 to 9 are whole.
    auto lyingLength = pcap;
    // Overwrites three of the four bytes of frame 10's captured-length field, so the record claims
    // far more than any frame holds.
    lyingLength[pcapRecords[9] + 8] = lyingLength[pcapRecords[9] + 9] = lyingLength[pcapRecords[9] + 10] = '\x7f';
    auto lyingBlock = pcapng;
    // Does the same to the enhanced packet block, whose captured length sits at offset 20.
    lyingBlock[pcapngRecords[9] + 20] = lyingBlock[pcapngRecords[9] + 21] = lyingBlock[pcapngRecords[9] + 22] = '\x7f';

    // The cuts land 30 bytes into frame 10's pcap record (past its 16-byte header), 7 bytes in
    // (inside that header), and 40 bytes into its pcapng block.
    const std::pair<const char*, std::string> cases[] = {
        { "pcap cut inside a frame", pcap.substr (0, pcapRecords[9] + 30) },
        { "pcap cut inside a record header", pcap.substr (0, pcapRecords[9] + 7) },
        { "pcap record longer than any frame", lyingLength },
        { "pcapng cut inside a block", pcapng.substr (0, pcapngRecords[9] + 40) },
        { "pcapng block claiming more than it holds", lyingBlock },
    };

    for (const auto& [what, contents] : cases)
    {
        SCOPED_TRACE (what);
        sink.clear();
        finishedCalls = 0;
        const ScratchFile damaged (contents);

        // Damage further into the file does not stop it from opening; it is met during playback.
        ASSERT_EQ (open (damaged.path.string()), PacketSniffer::success);
        ASSERT_TRUE (playToEnd (0.0));

        const auto frames = sink.frames();
        // Exactly the nine frames before the damage arrive, byte for byte the same as in the
        // intact file.
        ASSERT_EQ (frames.size(), 9u);
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ (frames[i].bytes, intact[i].bytes) << "frame " << i + 1;
        ASSERT_EQ (sink.stats().size(), 1u);
        EXPECT_EQ (sink.stats()[0].packetCount, 9);

        const auto error = sniffer.getLastError();
        EXPECT_TRUE (error.startsWith (damaged.path.string())) << error;
        // The message is longer than the path plus two characters, so some reason follows the
        // path.
        EXPECT_GT (error.length(), static_cast<int> (damaged.path.string().size()) + 2) << error;
        dispatchUntilFinished();
        EXPECT_EQ (finishedCalls, 1);
        // The damage ends the session once, as a stop would, and the owner is told once.
        EXPECT_EQ (sink.stopCount(), 1);
    }
}

TEST_F (CaptureFileTest, UnusableFilesAreRefusedWithTheirReason)
{
    const auto pcap = readBytes (trafficPcap);
    const ScratchFile empty ("");
    // Twenty bytes end inside the 24-byte pcap file header.
    const ScratchFile headerOnly (pcap.substr (0, 20));
    const ScratchFile notACapture ("just some text, long enough to fill a capture file header\n");

    struct Case
    {
        const char* what;
        std::string path;
        const char* filter;
        int code;
    };
    const Case cases[] = {
        { "missing", fixtures + "no-such.pcap", "", PacketSniffer::openFailed },
        { "a directory", fixtures, "", PacketSniffer::openFailed },
        { "empty", empty.path.string(), "", PacketSniffer::openFailed },
        { "cut inside the file header", headerOnly.path.string(), "", PacketSniffer::openFailed },
        { "not a capture file", notACapture.path.string(), "", PacketSniffer::openFailed },
        { "not Ethernet", fixtures + "cooked.pcap", "", PacketSniffer::notEthernet },
        { "filter does not parse", trafficPcap, "tcp port", PacketSniffer::filterParseFailed },
    };

    // The source opened before stays in place through every refusal.
    ASSERT_EQ (open (trafficPcap, "udp"), PacketSniffer::success);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NetworkInfo info;
        // Each refusal returns its own code and fills info with the attempted path and filter.
        // Meanwhile the udp source opened earlier stays initialised.
        EXPECT_EQ (open (c.path, c.filter, &info), c.code);
        EXPECT_TRUE (sniffer.isSnifferInitialised());
        EXPECT_FALSE (sniffer.getLastError().isEmpty());
        EXPECT_EQ (info.deviceName, juce::String (c.path));
        EXPECT_EQ (info.filterExpression, juce::String (c.filter));
    }
    // Either wording is accepted for the message left by the filter case.
    EXPECT_TRUE (sniffer.getLastError().contains ("tcp port") || sniffer.getLastError().contains ("syntax")) << sniffer.getLastError();

    ASSERT_TRUE (playToEnd (0.0, 2000));
    EXPECT_EQ (sink.frames().size(), 2u);  // the udp frames of the file opened first
}

TEST_F (CaptureFileTest, LoopingStartsTheFileOverUntilStopped)
{
    const auto intact = playIntact (trafficPcap);
    ASSERT_EQ (open (trafficPcap), PacketSniffer::success);
    sniffer.setLooping (true);
    ASSERT_TRUE (sniffer.setPlaybackSpeed (0.0));
    sniffer.setSnifferState (true);
    // More than two passes' worth of frames, 46 in all, must arrive before the stop.
    ASSERT_TRUE (sink.waitFor ([] (const auto& s) { return s.framesUnlocked().size() > 2 * trafficFrames; }, 5s));
    sniffer.setSnifferState (false);
    ASSERT_TRUE (sniffer.waitForSessionEnd (2000));

    const auto frames = sink.frames();
    expectNumberedFromOne (frames);  // one session across the passes
    // The first two passes repeat the file frame for frame.
    for (std::size_t i = 0; i < 2 * trafficFrames; ++i)
        EXPECT_EQ (frames[i].bytes, intact[i % trafficFrames].bytes) << "frame " << i + 1;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    // A stop by the user does not call onSourceFinished within the 50 ms of dispatch.
    EXPECT_EQ (finishedCalls, 0);

    // A filter that keeps nothing: the first empty pass ends the session.
    sink.clear();
    // Looping is still on here, but a pass that delivers nothing ends the session instead of
    // starting the file over.
    ASSERT_EQ (open (trafficPcap, "port 1"), PacketSniffer::success);
    ASSERT_TRUE (playToEnd (0.0, 2000));
    dispatchUntilFinished();
    EXPECT_TRUE (sink.frames().empty());
    EXPECT_EQ (finishedCalls, 1);
}

TEST_F (CaptureFileTest, ANewSpeedTakesEffectDuringTheSession)
{
    // At a hundredth of the recorded pace the file would take two and a half minutes.
    ASSERT_EQ (open (trafficPcap), PacketSniffer::success);
    ASSERT_TRUE (sniffer.setPlaybackSpeed (0.01));
    sniffer.setSnifferState (true);
    ASSERT_TRUE (sink.waitFor ([] (const auto& s) { return ! s.framesUnlocked().empty(); }, 5s));

    const auto changedAt = Clock::now();
    // Switching to full speed mid-session must release the frame being waited for, so all 23
    // frames arrive within a second.
    ASSERT_TRUE (sniffer.setPlaybackSpeed (0.0));
    ASSERT_TRUE (sniffer.waitForSessionEnd (5000));
    EXPECT_LT (secondsBetween (changedAt, Clock::now()), 1.0);
    EXPECT_EQ (sink.frames().size(), trafficFrames);
}

TEST_F (CaptureFileTest, FilterAppliesToFileFrames)
{
    ASSERT_EQ (open (trafficPcap, "udp"), PacketSniffer::success);
    ASSERT_TRUE (playToEnd (0.0));
    const auto frames = sink.frames();
    ASSERT_EQ (frames.size(), 2u);
    // Numbering counts delivered frames, so the two UDP frames are 1 and 2. 17 is the UDP protocol
    // number.
    expectNumberedFromOne (frames);
    EXPECT_EQ (frames[0].ipProtocol(), 17);
}

// "-" reads a capture as it arrives on standard input, as from another capturing program.
TEST_F (CaptureFileTest, StandardInputIsReadAsItArrives)
{
    const auto pcap = readBytes (trafficPcap);
    const auto records = recordOffsets (pcap, false);

    int pipeFds[2];
    ASSERT_EQ (pipe (pipeFds), 0);
    // Standard input is saved, replaced by the pipe's read end, and restored after the test. The
    // read end is closed once stdin holds its own copy.
    const int savedInput = dup (STDIN_FILENO);
    ASSERT_EQ (dup2 (pipeFds[0], STDIN_FILENO), STDIN_FILENO);
    close (pipeFds[0]);

    // The header and five whole frames, a pause longer than a second, then the rest.
    std::thread writer ([&] {
        const auto send = [&] (std::size_t from, std::size_t to) { [[maybe_unused]] auto n = write (pipeFds[1], pcap.data() + from, to - from); };
        // records[5] is where the sixth frame starts, so the header and frames 1 to 5 are sent
        // first.
        send (0, records[5]);
        std::this_thread::sleep_for (1500ms);
        send (records[5], pcap.size());
        // Closing the write end gives end of file, which ends the session.
        close (pipeFds[1]);
    });

    // The results are kept rather than asserted here, so the writer is joined and standard input
    // restored before any assertion can return early.
    const int opened = open ("-");
    const bool ended = opened == PacketSniffer::success && playToEnd (0.0);
    writer.join();
    dup2 (savedInput, STDIN_FILENO);
    close (savedInput);

    ASSERT_EQ (opened, PacketSniffer::success);
    ASSERT_TRUE (ended);
    const auto frames = sink.frames();
    ASSERT_EQ (frames.size(), trafficFrames);
    expectNumberedFromOne (frames);
    EXPECT_GT (secondsBetween (frames[4].arrived, frames[5].arrived), 1.0);  // the rest came later
    EXPECT_GE (sink.didntGrabs().size(), 1u);                                // and the pause was noticed
    EXPECT_LE (sink.didntGrabs().size(), 2u);
    // A pause in the input is not reported as an error.
    EXPECT_TRUE (sniffer.getLastError().isEmpty());
}
