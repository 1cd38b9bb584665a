#pragma once

// Reads the four service-name files of the resources directory into the UDP and TCP port
// tables: "ports/udp_portnames", "ports/udp_portnums", "ports/tcp_portnames" and
// "ports/tcp_portnums". Line i of a numbers file gives the port that line i of the names file
// of the same protocol names; a port listed on several lines keeps its first line's name.
// A missing or unreadable file gives an empty list, so its ports print without names.
// Message thread, at start-up, before the capture thread exists.

#include <juce_core/juce_core.h>

#include "parser/PortNameTable.h"

// The two tables the decoder names ports with; the program reads them once and hands them to
// the parser.
struct PortNameTables
{
    PortNameTable udp, tcp;
};

class PortNameFiles final
{
public:
    static void load (const juce::File& resourcesDirectory, PortNameTable& udpPorts, PortNameTable& tcpPorts);
    static PortNameTables load (const juce::File& resourcesDirectory);

    // Every line of a text file, split at LF, CR or CR LF, without the line ends.
    static juce::StringArray readLines (const juce::File& file);

private:
    PortNameFiles() = delete;
};
