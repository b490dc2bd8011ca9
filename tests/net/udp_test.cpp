// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/buffer.h"
#include "net/net.h"
#include "net/sdl_udp.h"
#include "tests/net/net_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/fake_net.h"
#include "tests/support/network_order.h"

#include <SDL.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/select.h>
#endif

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

uint32_t Host(int a, int b, int c, int d) {
    const uint8_t octets[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                               static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
    uint32_t host;
    memcpy(&host, octets, 4);
    return host;
}

TEST(NetUdp, LookupsOfOneAddressAndPortGiveOneEndpoint) {
    NET_Endpoint *with_port = NET_SDL_Lookup("127.0.0.1:2342");
    ASSERT_NE(with_port, nullptr);
    EXPECT_EQ(NET_SDL_Lookup("127.0.0.1"), with_port);
    EXPECT_EQ(NET_SDL_Lookup("127.0.0.1:2342"), with_port);
    EXPECT_EQ(NET_SDL_InternEndpoint(Host(127, 0, 0, 1), WirePort(2342)), with_port);
    EXPECT_EQ(with_port->transport, &NET_SDL_Transport);

    NET_Endpoint *other_port = NET_SDL_Lookup("127.0.0.1:2343");
    ASSERT_NE(other_port, nullptr);
    EXPECT_NE(other_port, with_port);
    EXPECT_NE(NET_SDL_Lookup("127.0.0.2:2342"), with_port);
}

TEST(NetUdp, EndpointTextAndPortRules) {
    struct Case {
        const char *lookup;
        const char *text;
    };
    // The text leaves the port out exactly when it is 2342, whether that was written, defaulted or
    // reached by wrapping.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.0.0.1:2342", "127.0.0.1"},
        {"127.1.2.3:5000", "127.1.2.3:5000"},
        {"127.1.2.3:", "127.1.2.3:0"},                   // nothing after the colon
        {"127.1.2.3:65536", "127.1.2.3:0"},              // cut to 16 bits
        {"127.1.2.3:67878", "127.1.2.3"},                // 65536 + 2342
        {"127.1.2.3:99999999999999", "127.1.2.3:16383"}, // wraps, never overflows
        {"127.1.2.3:-1", "127.1.2.3:65535"},
        {"127.1.2.3:12x", "127.1.2.3:12"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lookup);
        NET_Endpoint *endpoint = NET_SDL_Lookup(c.lookup);
        ASSERT_NE(endpoint, nullptr);
        EXPECT_STREQ(NET_EndpointText(endpoint), c.text);
    }
    // 65537 - 65536 is 1, so the port is cut before the endpoint is interned and both spellings
    // share one object.
    EXPECT_EQ(NET_SDL_Lookup("127.1.2.3:65537"), NET_SDL_Lookup("127.1.2.3:1"));
    // A name that is not an address at all is not an endpoint (no look-up is sent for it).
    EXPECT_EQ(NET_SDL_Lookup(""), nullptr);
}

TEST(NetUdp, PortOptionChangesLookupsButNotTheSuffixRule) {
    ChildResult result = RunInChild([] {
        NET_SDL_Shutdown();
        ScopedArgs args({"quillaven-setup", "-port", "5000"});
        NET_Failure failure;
        if (!NET_SDL_InitClient(&failure)) {
            printf("init failed\n");
            return;
        }
        printf("port %d\n", NET_SDL_Port());
        printf("plain %s\n", NET_EndpointText(NET_SDL_Lookup("127.0.0.1")));
        printf("default %s\n", NET_EndpointText(NET_SDL_Lookup("127.0.0.1:2342")));
        NET_SDL_Shutdown();
    });
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "port 5000\nplain 127.0.0.1:5000\ndefault 127.0.0.1\n");
}

// "-port" is read by the rule of the port after a colon: cut to 16 bits, never overflowing.
TEST(NetUdp, PortOptionIsCutTo16Bits) {
    struct Case {
        const char *value;
        int port;
    };
    for (const Case &c : {Case{"70000", 4464}, Case{"99999999999999", 16383}, Case{"-1", 65535},
                          Case{"12x", 12}, Case{"x", 0}}) {
        ChildResult result = RunInChild([&] {
            NET_SDL_Shutdown();
            ScopedArgs args({"quillaven-setup", "-port", c.value});
            NET_Failure failure;
            printf("%d", NET_SDL_InitClient(&failure) ? NET_SDL_Port() : -1);
            NET_SDL_Shutdown();
        });
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.out, std::to_string(c.port)) << c.value;
    }
}

TEST(NetUdp, SeventeenthModuleIsFatal) {
    ChildResult result = RunInChild([] {
        ScopedArgs args({"quillaven-setup", "-nogui"});
        NET_ModuleList *list = NET_NewModuleList();
        for (int i = 1; i <= 17; ++i) {
            NET_AddModule(list, &NET_SDL_Transport);
            // Printed only once the add has returned, so output ending in 16 shows that the 17th
            // call ended the process.
            printf("%d\n", i);
        }
    });
    EXPECT_EQ(result.exit_status, 255);
    EXPECT_TRUE(result.out.ends_with("15\n16\n")) << result.out;
    EXPECT_EQ(result.err.rfind("NET_AddModule: No more modules for context", 0), 0u) << result.err;
}

TEST(NetUdp, FullInternTableDoublesAndKeepsItsEndpoints) {
    const int start_size = NET_SDL_InternTableSize();
    std::vector<NET_Endpoint *> made;
    // Distinct ports of one address until the table has grown once.
    for (int i = 0; NET_SDL_InternTableSize() <= std::max(start_size, 16); ++i) {
        ASSERT_LT(i, 100000);
        made.push_back(NET_SDL_InternEndpoint(Host(127, 9, 9, 9), WirePort(10000 + i)));
        if (start_size == 0 && i < 16) {
            EXPECT_EQ(NET_SDL_InternTableSize(), 16);
        }
    }
    EXPECT_EQ(NET_SDL_InternTableSize(), 2 * std::max(start_size, 16));
    if (start_size == 0) {
        EXPECT_EQ(made.size(), 17u); // the 17th endpoint doubled the table
    }
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(NET_SDL_InternEndpoint(Host(127, 9, 9, 9), WirePort(10000 + static_cast<int>(i))),
                  made[i]);
        EXPECT_EQ(NET_EndpointText(made[i]), "127.9.9.9:" + std::to_string(10000 + i));
    }
}

TEST(NetUdp, DatagramsTravelBothWaysAndTheSenderIsInterned) {
    // A socket of its own: what an earlier test left queued (a flood) is not this test's.
    NET_SDL_Shutdown();
    NET_Failure failure;
    ASSERT_TRUE(NET_SDL_InitClient(&failure)) << failure.message;
    FakeUdpResponder echo([](const std::string &request) {
        return std::vector<std::string>{request, std::string("\x00\x0e\x01", 3)};
    });
    ASSERT_TRUE(echo.ok()) << echo.error();
    NET_Endpoint *server = NET_SDL_Lookup(echo.Address().c_str());
    ASSERT_NE(server, nullptr);

    NET_Buffer *request = NET_NewBuffer(10);
    NET_WriteU16(request, 13);
    NET_WriteU16(request, 0xabcd);
    EXPECT_EQ(NET_SDL_SendPacket(server, request, &failure), NET_SendResult::SENT)
        << failure.message;
    NET_FreeBuffer(request);

    // The answers arrive at the module's socket: a caller may sleep until it is readable.
    const PL_Socket socket = NET_SDL_Socket();
    ASSERT_NE(socket, PL_NO_SOCKET);
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<FakeSocket>(socket), &readable);
    timeval wait = {5, 0};
    EXPECT_EQ(select(static_cast<int>(socket) + 1, &readable, nullptr, nullptr, &wait), 1);

    std::vector<std::string> got;
    const Uint32 start = SDL_GetTicks();
    while (got.size() < 2 && SDL_GetTicks() - start < 5000) {
        NET_Endpoint *from = nullptr;
        NET_Buffer *buffer = nullptr;
        if (NET_SDL_RecvPacket(&from, &buffer, &failure)) {
            EXPECT_EQ(from, server);
            EXPECT_EQ(buffer->capacity, buffer->len);
            EXPECT_EQ(buffer->pos, 0u);
            got.emplace_back(reinterpret_cast<char *>(buffer->data), buffer->len);
            NET_FreeBuffer(buffer);
        } else {
            SDL_Delay(1);
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string("\x00\x0d\xab\xcd", 4));
    EXPECT_EQ(got[1], std::string("\x00\x0e\x01", 3));
    ASSERT_EQ(echo.Received().size(), 1u);
}

// Senders nobody asked take no memory: each comes in the one scratch endpoint, with its own
// address, until it is kept; a kept sender's later datagrams come from its lasting endpoint.
TEST(NetUdp, SendersAreInternedOnlyWhenKept) {
    // A socket of its own: what an earlier test left queued (a flood) is not this test's.
    NET_SDL_Shutdown();
    NET_Failure failure;
    ASSERT_TRUE(NET_SDL_InitClient(&failure)) << failure.message;
    std::vector<std::unique_ptr<FakeUdpResponder>> senders;
    for (int i = 0; i < 3; ++i) {
        // An address no other test sends from, so that nothing has interned it before (Wine
        // sends from 127.0.0.1 whatever the socket is bound to; its tests run one a process).
        senders.push_back(std::make_unique<FakeUdpResponder>(
            SilentHandler(), FakeUdpResponder::Options{.host = 0x7f0000c8}));
        ASSERT_TRUE(senders.back()->ok()) << senders.back()->error();
    }
    const auto local_port = static_cast<uint16_t>(NET_SDL_LocalPort());
    const int interned = NET_SDL_InternedEndpoints();
    // The sender of one datagram, as text at the time it is received.
    auto receive = [&](NET_Endpoint **from) -> std::string {
        NET_Buffer *buffer = nullptr;
        for (int waited = 0; waited < 5000; ++waited) {
            if (NET_SDL_RecvPacket(from, &buffer, &failure)) {
                NET_FreeBuffer(buffer);
                return std::string(NET_EndpointText(*from));
            }
            SDL_Delay(1);
        }
        return std::string("nothing received");
    };
    auto port_of = [](const std::string &text) { return text.substr(text.rfind(':') + 1); };
    NET_Endpoint *first = nullptr;
    std::vector<std::string> shown;
    for (const auto &sender : senders) {
        sender->SendTo("x", local_port);
        NET_Endpoint *from = nullptr;
        shown.push_back(receive(&from));
        EXPECT_EQ(port_of(shown.back()), std::to_string(sender->port()));
        EXPECT_TRUE(first == nullptr || from == first) << "a sender was interned";
        first = from;
    }
    EXPECT_EQ(NET_SDL_InternedEndpoints(), interned);

    senders[1]->SendTo("x", local_port);
    NET_Endpoint *from = nullptr;
    ASSERT_EQ(receive(&from), shown[1]);
    NET_Endpoint *kept = NET_SDL_KeepEndpoint(from);
    EXPECT_EQ(NET_SDL_InternedEndpoints(), interned + 1);
    EXPECT_EQ(kept, NET_SDL_Lookup(shown[1].c_str()));
    senders[1]->SendTo("x", local_port);
    ASSERT_EQ(receive(&from), shown[1]);
    EXPECT_EQ(from, kept);
}

TEST(NetUdp, SingleHostAddresses) {
    struct Case {
        const char *address;
        bool single_host;
    };
    for (const Case &c :
         {Case{"127.0.0.1", true}, Case{"10.1.2.3:5000", true}, Case{"223.255.255.255", true},
          Case{"240.0.0.1", true}, Case{"0.0.0.0", false}, Case{"255.255.255.255", false},
          Case{"224.0.0.251:5353", false}, Case{"239.255.255.250:1900", false},
          Case{"127.0.0.1:0", false}}) {
        NET_Endpoint *endpoint = NET_SDL_Lookup(c.address);
        ASSERT_NE(endpoint, nullptr) << c.address;
        EXPECT_EQ(NET_SDL_SingleHost(endpoint), c.single_host) << c.address;
    }
}

} // namespace
