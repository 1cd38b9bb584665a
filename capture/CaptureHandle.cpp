#include "capture/CaptureHandle.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/PacketSniffer.h"

namespace
{
    // pcap_lookupnet gives both numbers in network byte order.
    juce::String dottedQuad (bpf_u_int32 networkOrder)
    {
        in_addr address {};
        address.s_addr = networkOrder;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop (AF_INET, &address, text, sizeof (text));
        return text;
    }
}  // namespace

CaptureHandle::CaptureHandle (pcap_t* handle, Kind handleKind, int fd, const juce::String& sourceName)
    : pcap (handle), kind (handleKind), selectableFd (fd), name (sourceName)
{
}

CaptureHandle::~CaptureHandle()
{
    pcap_close (pcap);
}

CaptureHandle::Opened CaptureHandle::openDevice (const char* device, const char* filter, bool promiscuous, NetworkInfo& info,
                                                 int bufferBytes)
{
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    bpf_u_int32 network = 0, mask = 0;

    if (pcap_lookupnet (device, &network, &mask, errorBuffer) == -1)
        return { PacketSniffer::lookupFailed, nullptr, errorBuffer };

    info.networkAddress = dottedQuad (network);
    info.netmask = dottedQuad (mask);

    // pcap_create and pcap_activate open the device as pcap_open_live would, plus immediate
    // mode: without it Linux hands frames over in blocks, most of a second late.
    pcap_t* pcap = pcap_create (device, errorBuffer);
    if (pcap == nullptr)
        return { PacketSniffer::openFailed, nullptr, errorBuffer };

    pcap_set_snaplen (pcap, snapshotLength);
    pcap_set_promisc (pcap, promiscuous ? 1 : 0);
    pcap_set_timeout (pcap, 1000);
    pcap_set_immediate_mode (pcap, 1);
    pcap_set_buffer_size (pcap, bufferBytes);

    const int status = pcap_activate (pcap);
    if (status < 0)
    {
        juce::String reason (pcap_statustostr (status));
        if (const char* detail = pcap_geterr (pcap); detail != nullptr && *detail != 0)
            reason << ": " << detail;
        pcap_close (pcap);
        return { PacketSniffer::openFailed, nullptr, reason };
    }

    // The capture loop waits with poll, so that a quiet second really ends after a second
    // (a blocking read on Linux may wait for the next frame however long that takes).
    if (pcap_setnonblock (pcap, 1, errorBuffer) == -1)
    {
        pcap_close (pcap);
        return { PacketSniffer::openFailed, nullptr, errorBuffer };
    }

    std::unique_ptr<CaptureHandle> handle (new CaptureHandle (pcap, Kind::device, pcap_get_selectable_fd (pcap),
                                                              juce::String::fromUTF8 (device)));
    return finishOpening (std::move (handle), filter, mask);
}

CaptureHandle::Opened CaptureHandle::openFile (const juce::String& path, const char* filter)
{
    const bool standardInput = path == "-";
    FILE* file = standardInput ? stdin : std::fopen (path.toRawUTF8(), "rb");
    if (file == nullptr)
        return { PacketSniffer::openFailed, nullptr, path + ": " + juce::String (std::strerror (errno)) };

    // A pipe is read as it fills, so the loop must be able to wait on it. Unbuffered, the
    // descriptor shows exactly whether more of the capture has arrived.
    struct stat status = {};
    const bool regularFile = fstat (fileno (file), &status) == 0 && S_ISREG (status.st_mode);
    if (! regularFile)
        std::setvbuf (file, nullptr, _IONBF, 0);

    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_fopen_offline (file, errorBuffer);
    if (pcap == nullptr)
    {
        if (! standardInput)
            std::fclose (file);
        return { PacketSniffer::openFailed, nullptr, path + ": " + juce::String (errorBuffer) };
    }

    std::unique_ptr<CaptureHandle> handle (new CaptureHandle (pcap, regularFile ? Kind::file : Kind::stream,
                                                              regularFile ? -1 : fileno (file), path));
    return finishOpening (std::move (handle), filter, PCAP_NETMASK_UNKNOWN);
}

CaptureHandle::Opened CaptureHandle::reopen() const
{
    jassert (kind == Kind::file);
    return openFile (name, filter.toRawUTF8());
}

CaptureHandle::Opened CaptureHandle::finishOpening (std::unique_ptr<CaptureHandle> handle, const char* filter, bpf_u_int32 mask)
{
    pcap_t* pcap = handle->get();
    handle->filter = juce::String::fromUTF8 (filter != nullptr ? filter : "");

    if (const int linkType = pcap_datalink (pcap); linkType != DLT_EN10MB)
    {
        const char* linkName = pcap_datalink_val_to_name (linkType);
        return { PacketSniffer::notEthernet, nullptr,
                 handle->getName() + " is not Ethernet (link type " + (linkName != nullptr ? juce::String (linkName) : juce::String (linkType)) + ")" };
    }

    // Optimisation off, as the filter has always been compiled here.
    bpf_program program {};
    if (pcap_compile (pcap, &program, filter != nullptr ? filter : "", 0, mask) == -1)
        return { PacketSniffer::filterParseFailed, nullptr, pcap_geterr (pcap) };

    const bool installed = pcap_setfilter (pcap, &program) != -1;
    pcap_freecode (&program);  // the handle keeps its own copy
    if (! installed)
        return { PacketSniffer::filterInstallFailed, nullptr, pcap_geterr (pcap) };

    return { PacketSniffer::success, std::move (handle), {} };
}
