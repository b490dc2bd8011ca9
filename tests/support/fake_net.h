// SPDX-License-Identifier: GPL-2.0-or-later
// Small UDP responders for the network tests: fake game servers and a fake master server that
// speak the query protocol on loopback, each on a port the kernel picks, answering from a thread
// of their own so that the code under test can poll in its own time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
using FakeSocket = SOCKET;
#else
using FakeSocket = int;
#endif

// One datagram a responder received.
struct FakeDatagram {
    std::string bytes;
    uint16_t from_port; // of the sender, on 127.0.0.1
    long long at_ms;    // on FakeNowMs's clock
};

// Milliseconds on a steady clock.
long long FakeNowMs();

class FakeUdpResponder {
  public:
    // The datagrams to send back to the sender of `request`, in order.
    using Handler = std::function<std::vector<std::string>(const std::string &request)>;

    struct Options {
        // The port to listen on (0: the kernel picks one). With `broadcast` the responder listens
        // on every address of the port, shared with other responders, as a server on the local
        // network does; it then answers from a loopback socket of its own on a port the kernel
        // picks, so that two responders are two servers.
        uint16_t port = 0;
        bool broadcast = false;
        // The loopback address answers come from (host byte order).
        uint32_t host = 0x7f000001;
    };

    explicit FakeUdpResponder(Handler handler) : FakeUdpResponder(std::move(handler), Options{}) {}
    FakeUdpResponder(Handler handler, Options options);
    ~FakeUdpResponder();
    FakeUdpResponder(const FakeUdpResponder &) = delete;
    FakeUdpResponder &operator=(const FakeUdpResponder &) = delete;

    // False when a socket could not be made; error() tells why.
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

    // The port the answers come from, and "host:port".
    uint16_t port() const { return reply_port_; }
    std::string Address() const;

    std::vector<FakeDatagram> Received() const;
    // Sends `bytes` to 127.0.0.1:port from the answering socket.
    void SendTo(const std::string &bytes, uint16_t port) const;

  private:
    void Run();
    void Fail(const char *what);

    Handler handler_;
    FakeSocket listen_socket_;
    FakeSocket reply_socket_;
    uint32_t reply_host_;
    uint16_t reply_port_ = 0;
    bool ok_ = false;
    std::string error_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<FakeDatagram> received_;
    std::thread thread_;
};

// What a fake game server reports.
struct FakeServerInfo {
    std::string version = "3.0.0-beta1";
    int state = 0;
    int players = 1;
    int max_players = 4;
    int mode = 0;
    int mission = 0;
    std::string description = "A fake game server";
};

// Big-endian 16-bit value.
std::string WireU16(unsigned int value);
// A query reply (type 14) with the info's fields in wire order.
std::string QueryReplyBytes(const FakeServerInfo &info);
// A master list reply (type 3): each address followed by its zero byte.
std::string MasterListBytes(const std::vector<std::string> &addresses);

// Answers every query request (13) with the info; ignores anything else.
FakeUdpResponder::Handler GameServerHandler(const FakeServerInfo &info);
// Answers every master list request (2) with the addresses; ignores anything else.
FakeUdpResponder::Handler MasterServerHandler(const std::vector<std::string> &addresses);
// Answers nothing at all.
FakeUdpResponder::Handler SilentHandler();

// A master list of 120 entries where nothing answers (127.0.0.2 to .121 on the default port, all
// landing on `silent`) and then three real game servers.
struct ServersBehindSilentEntries {
    ServersBehindSilentEntries();
    // False when a responder has no socket; error() tells which and why.
    bool ok() const;
    std::string error() const;

    FakeUdpResponder silent;
    std::vector<std::unique_ptr<FakeUdpResponder>> real;
    std::vector<std::string> list;
};

// Sends `bytes` to 127.0.0.1:`to` at 10,000 datagrams a second (ten each millisecond) from the
// responders in turn, from a thread of its own, until stopped.
class FakeFlood {
  public:
    FakeFlood(std::vector<FakeUdpResponder *> from, std::string bytes, uint16_t to);
    ~FakeFlood() { Stop(); }
    FakeFlood(const FakeFlood &) = delete;
    FakeFlood &operator=(const FakeFlood &) = delete;

    // Ends the flood; how many datagrams it sent.
    long Stop();

  private:
    std::atomic<bool> stop_{false};
    std::atomic<long> sent_{0};
    std::thread thread_;
};
