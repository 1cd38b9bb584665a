#include <gtest/gtest.h>

#include "support/TestNetwork.h"

TEST (TestNetworkSmoke, CarriesTraffic)
{
    QUORBEL_SKIP_WITHOUT_TEST_NETWORK();
    TestNetwork net;
    EXPECT_TRUE (net.ping (2));
    EXPECT_TRUE (net.pingFromPeer (1));
    EXPECT_TRUE (net.arping (1));
    EXPECT_EQ (net.tcpExchange (8080, "hello"), "hello");
    net.startUdpSink (5000);
    EXPECT_TRUE (net.sendUdp (5000, "x", 3));
    std::string out;
    EXPECT_EQ (net.run ("ip -o link show", out), 0);
    EXPECT_NE (out.find (net.peerDevice()), std::string::npos);
    TestNetwork bare (TestNetwork::Options { false });
    EXPECT_NE (bare.hostAddress(), net.hostAddress());
}
