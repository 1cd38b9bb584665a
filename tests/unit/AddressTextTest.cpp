#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "parser/AddressText.h"

namespace
{
    std::string ipv6Text (const char* written)
    {
        std::array<uint8_t, 16> bytes {};
        EXPECT_EQ (inet_pton (AF_INET6, written, bytes.data()), 1) << written;
        char out[AddressText::maximumLength];
        return std::string (out, (size_t) AddressText::formatIPv6 (bytes, out));
    }
}  // namespace

// The canonical text form: lower case, no leading zeros, the longest run of at least two zero
// groups as "::" (the first of equal runs), a lone zero group kept, IPv4-mapped in dotted form.
TEST (AddressText, IPv6CanonicalForms)
{
    const std::pair<const char*, const char*> cases[] = {
        { "0:0:0:0:0:0:0:0", "::" },
        { "0:0:0:0:0:0:0:1", "::1" },
        { "1:0:0:0:0:0:0:0", "1::" },
        { "2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1" },
        { "2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1" },
        { "2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1" },
        { "2001:0:0:1:0:0:0:1", "2001:0:0:1::1" },
        { "fd0d:213:5:1:0:0:0:2", "fd0d:213:5:1::2" },
        { "fe80:0:0:0:00fc:00ff:fe00:0001", "fe80::fc:ff:fe00:1" },
        { "ff02:0:0:0:0:1:ff00:2", "ff02::1:ff00:2" },
        { "1:0:1:0:1:0:1:0", "1:0:1:0:1:0:1:0" },
        { "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff" },
        { "::ffff:192.0.2.1", "::ffff:192.0.2.1" },
        { "::ffff:0:0", "::ffff:0.0.0.0" },
    };

    for (const auto& [written, canonical] : cases)
        EXPECT_EQ (ipv6Text (written), canonical) << written;
}

TEST (AddressText, FamiliesStayApart)
{
    char out[AddressText::maximumLength];
    EXPECT_EQ (std::string (out, (size_t) AddressText::format (IpAddress (0xc0000201u), out)), "192.0.2.1");

    const uint8_t zero[16] {};
    EXPECT_EQ (std::string (out, (size_t) AddressText::format (IpAddress::fromIPv6 (zero), out)), "::");
    EXPECT_NE (IpAddress (0u), IpAddress::fromIPv6 (zero));  // 0.0.0.0 and :: are two addresses
}
