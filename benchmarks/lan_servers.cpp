// SPDX-License-Identifier: GPL-2.0-or-later
// Game servers on the local network for scripts/bench --program, inside its private network:
// listens for query requests on the broadcast port (2342) and answers each one from N servers,
// the i-th (from 127.0.0.1 and a port of its own) i x GAP ms after the request, so that each row
// of the server list shows in a picture of its own. Prints the wall clock (nanoseconds since the
// epoch) just before each answer is sent, "reply-ns <ns>", and ends after the answers to the
// first request.
// Usage: lan_servers [servers, default 20] [gap ms, default 25]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

long long WallNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int Socket(uint32_t host, uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(host);
    address.sin_port = htons(port);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        perror("lan_servers: socket");
        exit(1);
    }
    return fd;
}

// A query reply: type 14, version, state, players, max players, mode, mission, description.
std::string Reply(int server) {
    std::string reply = {'\0', '\x0e'};
    reply += "3.0.0";
    reply += '\0';
    reply += std::string{'\0', '\1', '\4', '\0', '\0'};
    reply += "Bench server " + std::to_string(server + 1);
    reply += '\0';
    return reply;
}

} // namespace

int main(int argc, char **argv) {
    const int servers = argc > 1 ? atoi(argv[1]) : 20;
    const int gap_ms = argc > 2 ? atoi(argv[2]) : 25;
    const int listener = Socket(INADDR_ANY, 2342);
    std::vector<int> senders;
    for (int i = 0; i < servers; ++i) {
        senders.push_back(Socket(INADDR_LOOPBACK, 0));
    }
    printf("listening\n");
    fflush(stdout);
    for (;;) {
        char request[64];
        sockaddr_in from = {};
        socklen_t size = sizeof from;
        const ssize_t got = recvfrom(listener, request, sizeof request, 0,
                                     reinterpret_cast<sockaddr *>(&from), &size);
        if (got != 2 || request[0] != 0 || request[1] != 13) {
            continue; // only a query request is answered
        }
        for (int i = 0; i < servers; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
            const std::string reply = Reply(i);
            const long long sent_at = WallNs();
            sendto(senders[static_cast<size_t>(i)], reply.data(), reply.size(), 0,
                   reinterpret_cast<sockaddr *>(&from), size);
            printf("reply-ns %lld\n", sent_at);
            fflush(stdout);
        }
        return 0;
    }
}
