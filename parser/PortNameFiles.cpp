/*
 * Loads the port service-name tables. Each of the four files is read into lines, the name lines
 * are upper-cased and the number lines parsed, and then each protocol's two lists go to its
 * table's build. The two-table load fills a fresh PortNameTables through the reference form.
 */
#include "parser/PortNameFiles.h"

namespace
{
    std::vector<std::string> toNames (const juce::StringArray& lines)
    {
        std::vector<std::string> names;
        // One entry per line, blank lines included, so position i stays matched with line i of the
        // other file of the pair.
        names.reserve ((size_t) lines.size());
        for (const auto& line : lines)
            names.push_back (line.toUpperCase().toStdString());
        return names;
    }

    // A line without a number gives port 0, as getIntValue reads it.
    std::vector<int> toNumbers (const juce::StringArray& lines)
    {
        std::vector<int> numbers;
        numbers.reserve ((size_t) lines.size());
        for (const auto& line : lines)
            numbers.push_back (line.getIntValue());
        return numbers;
    }
}  // namespace

juce::StringArray PortNameFiles::readLines (const juce::File& file)
{
    juce::StringArray lines;
    // A missing file gives an empty list, and build pairs nothing with it, so that protocol's
    // ports stay unnamed.
    if (! file.existsAsFile())
        return lines;

    // A read error leaves the position where it was; stop then rather than read forever.
    juce::FileInputStream stream (file);
    // A file that cannot be opened also gives no lines.
    while (stream.openedOk() && stream.getStatus().wasOk() && ! stream.isExhausted())
        lines.add (stream.readNextLine());

    return lines;
}

void PortNameFiles::load (const juce::File& resourcesDirectory, PortNameTable& udpPorts, PortNameTable& tcpPorts)
{
    const auto udpNames = readLines (resourcesDirectory.getChildFile ("ports/udp_portnames"));
    const auto udpNumbers = readLines (resourcesDirectory.getChildFile ("ports/udp_portnums"));
    const auto tcpNames = readLines (resourcesDirectory.getChildFile ("ports/tcp_portnames"));
    const auto tcpNumbers = readLines (resourcesDirectory.getChildFile ("ports/tcp_portnums"));

    // Each table gets only its own protocol's lists, and build ignores positions past the shorter
    // of the two.
    udpPorts.build (toNumbers (udpNumbers), toNames (udpNames));
    tcpPorts.build (toNumbers (tcpNumbers), toNames (tcpNames));
}

PortNameTables PortNameFiles::load (const juce::File& resourcesDirectory)
{
    PortNameTables tables;
    load (resourcesDirectory, tables.udp, tables.tcp);
    return tables;
}
