#pragma once

// Runs the real quorbel-render program (built beside the test executable) and reads what it
// wrote: its exit status and messages, its text, its WAV file. Also crafts capture files from
// frames of real ones, and measures the sound.

#include <juce_audio_formats/juce_audio_formats.h>
#include <pcap/pcap.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/CaptureFile.h"

namespace render_test
{
    namespace fs = std::filesystem;
    using capture_file::CapturedFrame;
    using capture_file::readCapture;
    using capture_file::writeCapture;

    inline std::string readFile (const fs::path& path)
    {
        std::ifstream file (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (file), {} };
    }

    inline void writeFile (const fs::path& path, const std::string& contents)
    {
        std::ofstream (path, std::ios::binary) << contents;
    }

    // A directory of its own for one test, removed with everything in it afterwards.
    class ScratchDirectory final
    {
    public:
        ScratchDirectory()
            : path (fs::temp_directory_path() / ("quorbel-render-test-" + std::to_string (getpid()) + "-" + std::to_string (serial++)))
        {
            fs::remove_all (path);
            fs::create_directories (path);
        }
        ~ScratchDirectory()
        {
            std::error_code ignored;
            fs::remove_all (path, ignored);
        }
        ScratchDirectory (const ScratchDirectory&) = delete;
        ScratchDirectory& operator= (const ScratchDirectory&) = delete;

        fs::path operator/ (const std::string& name) const { return path / name; }

        const fs::path path;

    private:
        static inline int serial = 0;
    };

    // One run of the program, started at once and finished by finish().
    class RenderRun final
    {
    public:
        struct Outcome
        {
            int exitStatus = -1;  // -1: killed after the time limit, or could not run
            std::string out, err;
        };

        static fs::path program()
        {
            return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                .getSiblingFile ("quorbel-render")
                .getFullPathName()
                .toStdString();
        }

        RenderRun (const std::vector<std::string>& arguments, const fs::path& workDirectory)
            : outPath (workDirectory / ("stdout-" + std::to_string (serial))),
              errPath (workDirectory / ("stderr-" + std::to_string (serial)))
        {
            ++serial;
            std::vector<std::string> argv { program().string() };
            argv.insert (argv.end(), arguments.begin(), arguments.end());
            std::vector<char*> pointers;
            for (auto& a : argv)
                pointers.push_back (a.data());
            pointers.push_back (nullptr);

            const auto out = outPath.string(), err = errPath.string(), dir = workDirectory.string();
            pid = fork();
            if (pid == 0)
            {
                const int outFd = ::open (out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const int errFd = ::open (err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const int nullFd = ::open ("/dev/null", O_RDONLY);
                if (outFd < 0 || errFd < 0 || nullFd < 0 || ::chdir (dir.c_str()) != 0)
                    _exit (127);
                dup2 (nullFd, STDIN_FILENO);
                dup2 (outFd, STDOUT_FILENO);
                dup2 (errFd, STDERR_FILENO);
                execv (pointers[0], pointers.data());
                _exit (127);
            }
        }

        ~RenderRun()
        {
            if (pid > 0 && ! finished)
                finish (0);
        }

        RenderRun (const RenderRun&) = delete;
        RenderRun& operator= (const RenderRun&) = delete;

        pid_t getPid() const noexcept { return pid; }

        // Waits for the program to end (killing it after the limit) and collects what it said.
        Outcome finish (int timeoutSeconds = 180)
        {
            Outcome outcome;
            finished = true;
            if (pid <= 0)
                return outcome;

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
            int status = 0;
            for (;;)
            {
                const pid_t done = waitpid (pid, &status, WNOHANG);
                if (done == pid)
                    break;
                if (done < 0 || std::chrono::steady_clock::now() > deadline)
                {
                    kill (pid, SIGKILL);
                    waitpid (pid, &status, 0);
                    status = -1;
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }

            if (status != -1 && WIFEXITED (status))
                outcome.exitStatus = WEXITSTATUS (status);
            outcome.out = readFile (outPath);
            outcome.err = readFile (errPath);
            return outcome;
        }

    private:
        fs::path outPath, errPath;
        pid_t pid = -1;
        bool finished = false;
        static inline int serial = 0;
    };

    inline RenderRun::Outcome render (const std::vector<std::string>& arguments, const fs::path& workDirectory)
    {
        return RenderRun (arguments, workDirectory).finish();
    }

    //==============================================================================
    // Capture files

    // Where each record of a classic pcap file starts (after the 24-byte file header).
    inline std::vector<size_t> pcapRecordOffsets (const std::string& bytes)
    {
        std::vector<size_t> offsets;
        for (size_t at = 24; at + 16 <= bytes.size();)
        {
            offsets.push_back (at);
            uint32_t capturedLength = 0;
            for (int i = 3; i >= 0; --i)
                capturedLength = capturedLength << 8 | static_cast<uint8_t> (bytes[at + 8 + static_cast<size_t> (i)]);
            at += 16 + capturedLength;
        }
        return offsets;
    }

    //==============================================================================
    // WAV files

    struct Sound
    {
        double sampleRate = 0;
        int bitsPerSample = 0;
        bool floatingPoint = false;
        juce::AudioBuffer<float> samples;  // empty when the file could not be read
    };

    inline Sound readWav (const fs::path& path)
    {
        Sound sound;
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (new juce::FileInputStream (juce::File (path.string())), true));
        if (reader == nullptr)
            return sound;

        sound.sampleRate = reader->sampleRate;
        sound.bitsPerSample = (int) reader->bitsPerSample;
        sound.floatingPoint = reader->usesFloatingPointData;
        sound.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&sound.samples, 0, (int) reader->lengthInSamples, 0, true, true);
        return sound;
    }

    // True when the WAV's header accounts for every byte of sound in the file: the writer
    // finalised it, rather than leaving the length it had when it began.
    inline bool wavHeaderIsFinal (const fs::path& path)
    {
        const auto bytes = readFile (path);
        const auto at = bytes.find ("data");
        if (bytes.size() < 12 || at == std::string::npos || at + 8 > bytes.size())
            return false;

        const auto readLittleEndian32 = [&bytes] (size_t from) {
            uint32_t value = 0;
            for (int i = 3; i >= 0; --i)
                value = value << 8 | static_cast<uint8_t> (bytes[from + static_cast<size_t> (i)]);
            return value;
        };

        const auto dataBytes = readLittleEndian32 (at + 4);
        const auto riffBytes = readLittleEndian32 (4);
        const auto available = bytes.size() - (at + 8);
        return dataBytes > 0 && (available == dataBytes || available == dataBytes + 1) && riffBytes + 8 >= bytes.size() - 1;
    }

    // The loudness of the loudest stretch of windowSeconds (RMS over both channels).
    inline double loudestStretch (const juce::AudioBuffer<float>& samples, double sampleRate, double windowSeconds = 0.02)
    {
        const int window = juce::jmax (1, (int) (windowSeconds * sampleRate));
        double loudest = 0.0;
        for (int start = 0; start + window <= samples.getNumSamples(); start += window / 2)
        {
            double sum = 0.0;
            for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            {
                const auto* data = samples.getReadPointer (channel, start);
                for (int i = 0; i < window; ++i)
                    sum += (double) data[i] * data[i];
            }
            loudest = std::max (loudest, std::sqrt (sum / (window * samples.getNumChannels())));
        }
        return loudest;
    }

    inline double decibels (double ratio)
    {
        return 20.0 * std::log10 (ratio);
    }

    // The pitch class (0 = C ... 11 = B) of the note that dominates each loud stretch of the sound.
    // Each semitone from MIDI note 28 to 96 is scored by the power (Goertzel, Hann window) at its
    // first five harmonics, so that low notes are told apart by their overtones and a note's own
    // overtones do not outscore it. Stretches quieter than minimumRms are skipped.
    inline std::vector<int> dominantPitchClasses (const juce::AudioBuffer<float>& samples, double sampleRate,
                                                  double minimumRms = 0.02, int window = 8192)
    {
        std::vector<float> mono ((size_t) samples.getNumSamples());
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            float sum = 0.0f;
            for (int channel = 0; channel < samples.getNumChannels(); ++channel)
                sum += samples.getSample (channel, i);
            mono[(size_t) i] = sum / (float) samples.getNumChannels();
        }

        std::vector<double> hann ((size_t) window);
        for (int i = 0; i < window; ++i)
            hann[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (window - 1));

        std::vector<int> classes;
        for (size_t start = 0; start + (size_t) window <= mono.size(); start += (size_t) window / 2)
        {
            double energy = 0.0;
            for (int i = 0; i < window; ++i)
                energy += (double) mono[start + (size_t) i] * mono[start + (size_t) i];
            if (std::sqrt (energy / window) < minimumRms)
                continue;

            const auto powerAt = [&] (double frequency) {
                const double coefficient = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
                double s1 = 0.0, s2 = 0.0;
                for (int i = 0; i < window; ++i)
                {
                    const double s0 = mono[start + (size_t) i] * hann[(size_t) i] + coefficient * s1 - s2;
                    s2 = s1;
                    s1 = s0;
                }
                return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            };

            int strongest = 0;
            double strongestScore = -1.0;
            for (int note = 28; note <= 96; ++note)
            {
                const double frequency = 440.0 * std::pow (2.0, (note - 69) / 12.0);
                double score = 0.0;
                for (int harmonic = 1; harmonic <= 5; ++harmonic)
                    score += powerAt (frequency * harmonic);
                if (score > strongestScore)
                {
                    strongest = note;
                    strongestScore = score;
                }
            }
            classes.push_back (strongest % 12);
        }
        return classes;
    }
}  // namespace render_test
