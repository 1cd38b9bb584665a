/*
 * Tests PortNameTable, built from parallel lists of port numbers and names into an upper-cased
 * lookup, and PortNameFiles, which reads each protocol's names and numbers files from a "ports"
 * folder into UDP and TCP tables. nameOf wraps a found name in parentheses and gives "none" when
 * there is no entry, so an empty name differs from a missing one. The fixture makes a fresh
 * temporary folder per test and deletes it afterwards; the last test loads the files shipped with
 * the program.
 */
#include <gtest/gtest.h>

#include "parser/PortNameFiles.h"
#include "parser/PortNameTable.h"

namespace
{
    std::string nameOf (const PortNameTable& table, int port)
    {
        const std::string* name = table.find (port);
        return name != nullptr ? "(" + *name + ")" : "none";
    }
}  // namespace

TEST (PortNameTable, FirstLineWinsAndNamesAreUpperCase)
{
    PortNameTable table;
    // Port 53 appears twice: the first name stays and "later" is dropped; 0 and 65535 are the
    // range's ends.
    table.build ({ 53, 22, 53, 0, 65535 }, { "domain", "Ssh", "later", "", "top" });

    EXPECT_EQ (nameOf (table, 53), "(DOMAIN)");
    EXPECT_EQ (nameOf (table, 22), "(SSH)");
    EXPECT_EQ (nameOf (table, 0), "()");  // an empty name is still a name
    EXPECT_EQ (nameOf (table, 65535), "(TOP)");
    EXPECT_EQ (nameOf (table, 80), "none");
}

TEST (PortNameTable, OddNumbersAndShortNameListsNameNothing)
{
    PortNameTable table;
    // -1, 65536 and 2147483647 fall outside 0 to 65535 and are skipped; 7 pairs with the fourth
    // name, while the two 8s have no name.
    table.build ({ -1, 65536, 2147483647, 7, 8, 8 }, { "neg", "big", "huge", "echo" });

    for (int port : { -1, 65536, 2147483647, -2147483647 - 1 })
        EXPECT_EQ (nameOf (table, port), "none") << port;
    EXPECT_EQ (nameOf (table, 7), "(ECHO)");
    EXPECT_EQ (nameOf (table, 8), "none");  // its lines lie past the end of the names
    EXPECT_FALSE (table.empty());

    // Rebuilding from empty lists replaces all earlier entries.
    table.build ({}, {});
    EXPECT_TRUE (table.empty());
    EXPECT_EQ (nameOf (table, 7), "none");
}

class PortNameFilesTest : public ::testing::Test
{
protected:
    PortNameFilesTest() { directory.getChildFile ("ports").createDirectory(); }
    ~PortNameFilesTest() override { directory.deleteRecursively(); }

    void write (const char* name, const char* content)
    {
        // The null line-ending argument writes the text as given, so each kind of line end reaches
        // the reader unchanged.
        ASSERT_TRUE (directory.getChildFile ("ports").getChildFile (name).replaceWithText (content, false, false, nullptr));
    }

    // A name that does not exist yet, so runs never share a folder.
    const juce::File directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getNonexistentChildFile ("port-names", "", false);
    PortNameTable udp, tcp;
};

TEST_F (PortNameFilesTest, LineEndsOfEveryKindAndNumbersLinesAsIntegers)
{
    // Lines end with CR LF, CR and LF, and the last has no end at all.
    write ("udp_portnames", "domain\r\nntp\rbootps\nlast-without-end");
    // "  123 udp" reads as 123, leading spaces and trailing words ignored; "x" has no number.
    write ("udp_portnums", "53\r\n  123 udp\r67\nx");
    // The blank second line is kept as a name, so port 7 maps to an empty name.
    write ("tcp_portnames", "ssh\r\n\r\nhttp\r\n");
    write ("tcp_portnums", "22\r\n7\r\n80\r\n");

    EXPECT_EQ (PortNameFiles::readLines (directory.getChildFile ("ports/udp_portnames")),
               juce::StringArray ({ "domain", "ntp", "bootps", "last-without-end" }));

    PortNameFiles::load (directory, udp, tcp);
    EXPECT_EQ (nameOf (udp, 53), "(DOMAIN)");
    EXPECT_EQ (nameOf (udp, 123), "(NTP)");
    EXPECT_EQ (nameOf (udp, 67), "(BOOTPS)");
    EXPECT_EQ (nameOf (udp, 0), "(LAST-WITHOUT-END)");  // a line without a number is port 0
    EXPECT_EQ (nameOf (tcp, 22), "(SSH)");
    EXPECT_EQ (nameOf (tcp, 7), "()");
    EXPECT_EQ (nameOf (tcp, 80), "(HTTP)");
}

TEST_F (PortNameFilesTest, NumbersFileLongerThanNamesFile)
{
    write ("tcp_portnames", "ssh\n");
    // Numbers past the end of the names list get no entry.
    write ("tcp_portnums", "22\n80\n443\n");
    PortNameFiles::load (directory, udp, tcp);

    EXPECT_EQ (nameOf (tcp, 22), "(SSH)");
    EXPECT_EQ (nameOf (tcp, 80), "none");
    EXPECT_EQ (nameOf (tcp, 443), "none");
}

TEST_F (PortNameFilesTest, MissingFilesGiveEmptyTables)
{
    write ("tcp_portnames", "ssh\n");  // names without numbers
    write ("udp_portnums", "53\n");    // numbers without names
    // A table is built only when both of its files exist.
    PortNameFiles::load (directory, udp, tcp);
    EXPECT_TRUE (udp.empty());
    EXPECT_TRUE (tcp.empty());

    PortNameFiles::load (directory.getChildFile ("no-such-folder"), udp, tcp);
    EXPECT_TRUE (udp.empty());
    EXPECT_TRUE (tcp.empty());

    // A folder where a file is expected reads as no lines.
    directory.getChildFile ("ports/udp_portnames").createDirectory();  // not a file
    EXPECT_TRUE (PortNameFiles::readLines (directory.getChildFile ("ports/udp_portnames")).isEmpty());
}

// The files shipped with the program: generated from the services database, each protocol's
// names apart.
TEST (PortNameResources, ShippedTablesNameEachProtocolApart)
{
    PortNameTable udp, tcp;
    PortNameFiles::load (juce::File (QUORBEL_SOURCE_DIR).getChildFile ("resources"), udp, tcp);

    // Each protocol has its own table: 22 is named for TCP only, 123 for UDP only.
    EXPECT_EQ (nameOf (tcp, 22), "(SSH)");
    EXPECT_EQ (nameOf (udp, 22), "none");
    EXPECT_EQ (nameOf (udp, 53), "(DOMAIN)");
    EXPECT_EQ (nameOf (udp, 123), "(NTP)");
    EXPECT_EQ (nameOf (tcp, 123), "none");
    EXPECT_EQ (nameOf (tcp, 443), "(HTTPS)");
}
