// libFuzzer target: every input is one captured frame of exactly its length, so a read past
// the captured bytes is a heap overflow that AddressSanitizer reports.

#include <cstdio>
#include <cstdlib>

#include "fuzz/DecoderInvariants.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const decoder_invariants::FuzzContext fuzzContext;
    static const FrameDecoder decoder (fuzzContext.context);

    if (const char* problem = decoder_invariants::check (decoder, data, (uint32_t) size))
    {
        std::fprintf (stderr, "decoder invariant broken: %s\n", problem);
        std::abort();
    }
    return 0;
}
