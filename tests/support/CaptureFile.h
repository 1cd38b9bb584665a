#pragma once

// Reading and writing classic pcap files of Ethernet frames with libpcap alone, for tests
// that build capture files or hold the decoder against another reader of the same file.

#include <pcap/pcap.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace capture_file
{

    struct CapturedFrame
    {
        pcap_pkthdr header {};
        std::vector<uint8_t> bytes;
    };

    inline std::vector<CapturedFrame> readCapture (const std::filesystem::path& path)
    {
        std::vector<CapturedFrame> frames;
        char errorBuffer[PCAP_ERRBUF_SIZE] = {};
        pcap_t* pcap = pcap_open_offline (path.c_str(), errorBuffer);
        if (pcap == nullptr)
            return frames;

        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        while (pcap_next_ex (pcap, &header, &data) == 1)
            frames.push_back ({ *header, std::vector<uint8_t> (data, data + header->caplen) });

        pcap_close (pcap);
        return frames;
    }

    // Writes the frames as an Ethernet pcap file, each stamped with its own header's time.
    inline void writeCapture (const std::filesystem::path& path, const std::vector<CapturedFrame>& frames)
    {
        pcap_t* dead = pcap_open_dead (DLT_EN10MB, 65535);
        pcap_dumper_t* dumper = pcap_dump_open (dead, path.c_str());
        for (const auto& frame : frames)
            pcap_dump (reinterpret_cast<u_char*> (dumper), &frame.header, frame.bytes.data());
        pcap_dump_close (dumper);
        pcap_close (dead);
    }
}  // namespace capture_file
