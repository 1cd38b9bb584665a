#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/DecoderInvariants.h"

namespace
{
    // Every file of a folder of the source tree, each read into a buffer of exactly its size,
    // so that AddressSanitizer sees a read past the captured bytes.
    void replayFolder (const char* relativePath, size_t expectedAtLeast)
    {
        static const decoder_invariants::FuzzContext fuzzContext;
        const FrameDecoder decoder (fuzzContext.context);

        size_t replayed = 0;
        for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::path (QUORBEL_SOURCE_DIR) / relativePath))
        {
            if (! entry.is_regular_file())
                continue;

            std::ifstream file (entry.path(), std::ios::binary);
            const std::vector<uint8_t> frame ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

            const char* problem = decoder_invariants::check (decoder, frame.data(), (uint32_t) frame.size());
            EXPECT_EQ (problem, nullptr) << entry.path() << ": " << problem;
            ++replayed;
        }
        EXPECT_GE (replayed, expectedAtLeast);
    }
}  // namespace

TEST (FrameDecoderCorpus, SeedFramesFromRealCaptures)
{
    replayFolder ("fuzz/corpus/decoder", 100);
}

TEST (FrameDecoderCorpus, KeptCrashInputs)
{
    replayFolder ("fuzz/regressions", 1);
}
