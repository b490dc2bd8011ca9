// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_net.h"

#include <chrono>
#include <cstring>

#ifdef _WIN32
#include <ws2tcpip.h>
using socklen_t = int;
// A Winsock socket is not a C runtime file descriptor, so close() cannot release it.
#define CLOSE_SOCKET closesocket
constexpr FakeSocket kNoSocket = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#define CLOSE_SOCKET close
constexpr FakeSocket kNoSocket = -1;
#endif

namespace {

#ifdef _WIN32
// Winsock refuses socket() until WSAStartup has run; the function-local static in OpenSocket runs
// this once, before the first socket.
struct WinsockStartup {
    WinsockStartup() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};
#endif

// Takes host and port in host byte order and returns a bound UDP socket, or kNoSocket with
// *bound_port left untouched.
FakeSocket OpenSocket(uint32_t host, uint16_t port, bool shared, uint16_t *bound_port) {
#ifdef _WIN32
    static WinsockStartup startup;
#endif
    FakeSocket s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == kNoSocket) {
        return kNoSocket;
    }
    // Several sockets can then bind the same port; the option must be set before bind to have an
    // effect.
    if (shared) {
        int on = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on);
    }
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        CLOSE_SOCKET(s);
        return kNoSocket;
    }
    socklen_t length = sizeof address;
    // With port 0 the system picks a free port, so the real number has to be read back from the
    // socket.
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    *bound_port = ntohs(address.sin_port);
    return s;
}

} // namespace

long long FakeNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

FakeUdpResponder::FakeUdpResponder(Handler handler, Options options)
    : handler_(std::move(handler)), listen_socket_(kNoSocket), reply_socket_(kNoSocket),
      reply_host_(options.host) {
    uint16_t listen_port = 0;
    if (options.broadcast) {
        listen_socket_ = OpenSocket(INADDR_ANY, options.port, true, &listen_port);
        if (listen_socket_ == kNoSocket) {
            Fail("cannot listen on the broadcast port");
            return;
        }
        reply_socket_ = OpenSocket(options.host, 0, false, &reply_port_);
    } else {
        listen_socket_ = OpenSocket(options.host, options.port, false, &reply_port_);
        reply_socket_ = listen_socket_;
    }
    if (reply_socket_ == kNoSocket) {
        Fail("cannot open a loopback socket");
        return;
    }
    ok_ = true;
    thread_ = std::thread([this] { Run(); });
}

// The join comes before the closes, since Run may still be using the sockets. A shared handle is
// closed only once.
FakeUdpResponder::~FakeUdpResponder() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (reply_socket_ != kNoSocket && reply_socket_ != listen_socket_) {
        CLOSE_SOCKET(reply_socket_);
    }
    if (listen_socket_ != kNoSocket) {
        CLOSE_SOCKET(listen_socket_);
    }
}

void FakeUdpResponder::Fail(const char *what) {
    error_ = std::string(what) + ": " + strerror(errno);
}

std::string FakeUdpResponder::Address() const {
    return std::to_string(reply_host_ >> 24) + "." + std::to_string((reply_host_ >> 16) & 0xff) +
           "." + std::to_string((reply_host_ >> 8) & 0xff) + "." +
           std::to_string(reply_host_ & 0xff) + ":" + std::to_string(reply_port_);
}

std::vector<FakeDatagram> FakeUdpResponder::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// Sends from the reply socket, so the receiver sees the same source port that Address() reports.
void FakeUdpResponder::SendTo(const std::string &bytes, uint16_t port) const {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(reply_socket_, bytes.data(), static_cast<int>(bytes.size()), 0,
           reinterpret_cast<sockaddr *>(&to), sizeof to);
}

void FakeUdpResponder::Run() {
    char datagram[2048];
    while (!stop_) {
        // select overwrites the set and may change the timeout, so both are built anew on each
        // pass. The 10 ms limit lets the loop notice stop_ without any traffic.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(listen_socket_, &ready);
        timeval wait = {0, 10000};
        if (select(static_cast<int>(listen_socket_) + 1, &ready, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        sockaddr_in from = {};
        socklen_t length = sizeof from;
        const int n = static_cast<int>(recvfrom(listen_socket_, datagram, sizeof datagram, 0,
                                                reinterpret_cast<sockaddr *>(&from), &length));
        // Zero is a valid result: an empty datagram is recorded and handed to the handler like any
        // other.
        if (n < 0) {
            continue;
        }
        const std::string request(datagram, static_cast<size_t>(n));
        {
            // Recorded before the reply goes out, so a client that has its answer will find its
            // request in Received(). The lock is released before the handler runs.
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back({request, ntohs(from.sin_port), FakeNowMs()});
        }
        for (const std::string &reply : handler_(request)) {
            sendto(reply_socket_, reply.data(), static_cast<int>(reply.size()), 0,
                   reinterpret_cast<sockaddr *>(&from), length);
        }
    }
}

// High byte first: 2342 is 0x0926 and becomes the bytes 09 26.
std::string WireU16(unsigned int value) {
    return {static_cast<char>((value >> 8) & 0xff), static_cast<char>(value & 0xff)};
}

std::string QueryReplyBytes(const FakeServerInfo &info) {
    std::string bytes = WireU16(14);
    bytes += info.version;
    bytes += '\0';
    // Each number takes one byte, so only its low eight bits survive: 300 would be sent as 44.
    for (int field : {info.state, info.players, info.max_players, info.mode, info.mission}) {
        bytes += static_cast<char>(field);
    }
    bytes += info.description;
    bytes += '\0';
    return bytes;
}

std::string MasterListBytes(const std::vector<std::string> &addresses) {
    std::string bytes = WireU16(3);
    for (const std::string &address : addresses) {
        bytes += address;
        bytes += '\0';
    }
    return bytes;
}

// The reply is built once and captured by value, so info need not outlive the handler. Only a
// request of exactly the bytes 00 0d is answered; one with extra bytes gets nothing.
FakeUdpResponder::Handler GameServerHandler(const FakeServerInfo &info) {
    const std::string reply = QueryReplyBytes(info);
    return [reply](const std::string &request) {
        return request == WireU16(13) ? std::vector<std::string>{reply}
                                      : std::vector<std::string>{};
    };
}

FakeUdpResponder::Handler MasterServerHandler(const std::vector<std::string> &addresses) {
    const std::string reply = MasterListBytes(addresses);
    return [reply](const std::string &request) {
        return request == WireU16(2) ? std::vector<std::string>{reply} : std::vector<std::string>{};
    };
}

FakeUdpResponder::Handler SilentHandler() {
    return [](const std::string &) { return std::vector<std::string>{}; };
}

ServersBehindSilentEntries::ServersBehindSilentEntries()
    : silent(SilentHandler(), {.port = 2342, .broadcast = true}) {
    for (int i = 2; i < 122; ++i) {
        list.push_back("127.0.0." + std::to_string(i));
    }
    for (int i = 0; i < 3; ++i) {
        // Held by pointer because each responder's thread keeps its this pointer, which must not
        // move when the vector grows.
        real.push_back(std::make_unique<FakeUdpResponder>(GameServerHandler({})));
        list.push_back(real.back()->Address());
    }
}

bool ServersBehindSilentEntries::ok() const {
    bool all = silent.ok();
    for (const auto &server : real) {
        all = all && server->ok();
    }
    return all;
}

std::string ServersBehindSilentEntries::error() const {
    if (!silent.ok()) {
        return "silent entries: " + silent.error();
    }
    for (const auto &server : real) {
        if (!server->ok()) {
            return "real server: " + server->error();
        }
    }
    return "";
}

// Sends ten datagrams per millisecond, about 10,000 a second. The responders are borrowed: from
// must not be empty, and they must outlive the thread.
FakeFlood::FakeFlood(std::vector<FakeUdpResponder *> from, std::string bytes, uint16_t to)
    : thread_([this, from = std::move(from), bytes = std::move(bytes), to] {
          auto next = std::chrono::steady_clock::now();
          for (size_t n = 0; !stop_; ++n) {
              for (size_t i = 0; i < 10; ++i) {
                  // Each round starts one sender further on: with three, round 0 goes 0, 1, 2, 0
                  // and round 1 goes 1, 2, 0, 1.
                  from[(n + i) % from.size()]->SendTo(bytes, to);
              }
              sent_ += 10;
              // The deadline advances from the previous one, not from now, so a late wake-up is
              // made good by shorter sleeps.
              next += std::chrono::milliseconds(1);
              std::this_thread::sleep_until(next);
          }
      }) {}

// The total is read after the join, when it can no longer grow; a second call skips the join and
// returns the same number.
long FakeFlood::Stop() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    return sent_;
}
