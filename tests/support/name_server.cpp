// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/name_server.h"

#include "tests/support/ci_skip.h"
#include "tests/support/mount_namespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void CannotRunHere(const std::string &why) {
    ExitCannotRunHere("no private name server (needs root): " + why);
}

constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAAAA = 28;
constexpr uint16_t kNoSuchName = 3;

uint16_t Read16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void Append16(std::string *out, unsigned int value) {
    *out += static_cast<char>((value >> 8) & 0xff);
    *out += static_cast<char>(value & 0xff);
}

// The question of a query: its name (lower case, dotted) and type, and where the question ends.
bool ReadQuestion(const unsigned char *query, size_t length, std::string *name, uint16_t *type,
                  size_t *end) {
    size_t at = 12;
    while (at < length && query[at] != 0) {
        const size_t label = query[at];
        if (label > 63 || at + 1 + label >= length) {
            return false;
        }
        if (!name->empty()) {
            *name += '.';
        }
        for (size_t i = 0; i < label; ++i) {
            *name += static_cast<char>(tolower(query[at + 1 + i]));
        }
        at += 1 + label;
    }
    if (at + 5 > length) {
        return false;
    }
    *type = Read16(query + at + 1);
    *end = at + 5;
    return true;
}

// The answer to a query: the question again, then one record of `type` holding `data` (none
// when `data` is empty).
std::string Reply(const unsigned char *query, size_t question_end, uint16_t rcode, uint16_t type,
                  const std::string &data) {
    std::string reply(reinterpret_cast<const char *>(query), 2); // its id
    // An answer (with recursion as asked for, and available), and the rcode.
    Append16(&reply, 0x8080u | (Read16(query + 2) & 0x0100u) | rcode);
    Append16(&reply, 1);
    Append16(&reply, data.empty() ? 0 : 1);
    Append16(&reply, 0);
    Append16(&reply, 0);
    reply.append(reinterpret_cast<const char *>(query) + 12, question_end - 12);
    if (!data.empty()) {
        Append16(&reply, 0xc00c); // the name, as in the question
        Append16(&reply, type);
        Append16(&reply, 1); // class IN
        Append16(&reply, 0);
        Append16(&reply, 60); // time to live
        Append16(&reply, static_cast<unsigned int>(data.size()));
        reply += data;
    }
    return reply;
}

std::string AddressBytes(int family, const std::string &text) {
    unsigned char bytes[16];
    if (inet_pton(family, text.c_str(), bytes) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char *>(bytes), family == AF_INET ? 4 : 16);
}

} // namespace

FakeNameServer::FakeNameServer(int timeout_s, int attempts) {
    if (!EnterPrivateMountNamespace()) {
        CannotRunHere(std::string("cannot make a mount namespace: ") + strerror(errno));
    }
    char conf[] = "/tmp/qv-resolv-XXXXXX";
    const int fd = mkstemp(conf);
    if (fd < 0) {
        CannotRunHere(std::string("cannot write a resolv.conf: ") + strerror(errno));
    }
    const std::string text = "nameserver 127.0.0.1\noptions timeout:" + std::to_string(timeout_s) +
                             " attempts:" + std::to_string(attempts) + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    const bool mounted = written && mount(conf, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const int mount_error = errno;
    unlink(conf); // the mount keeps the file
    if (!mounted) {
        CannotRunHere(std::string("cannot bind-mount a resolv.conf: ") + strerror(mount_error));
    }
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        CannotRunHere(std::string("cannot listen on 127.0.0.1:53: ") + strerror(errno));
    }
    thread_ = std::thread([this] { Serve(); });
}

FakeNameServer::~FakeNameServer() {
    const char stop = 0;
    if (write(wake_[1], &stop, 1) != 1) {
        abort(); // the thread would never end
    }
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    close(socket_);
}

void FakeNameServer::Add(const std::string &name, Kind kind, const std::string &address) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_[name] = Rule{kind, address};
}

void FakeNameServer::Answer(const std::string &name, const std::string &address) {
    Add(name, Kind::IPV4, address);
}

void FakeNameServer::AnswerAfterOneLoss(const std::string &name, const std::string &address) {
    Add(name, Kind::IPV4_AFTER_ONE_LOSS, address);
}

void FakeNameServer::AnswerIPv6Only(const std::string &name, const std::string &address) {
    Add(name, Kind::IPV6_ONLY, address);
}

void FakeNameServer::NoSuchName(const std::string &name) {
    Add(name, Kind::NO_SUCH_NAME, "");
}

int FakeNameServer::Queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

int FakeNameServer::Queries(const std::string &name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = rules_.find(name);
    return found != rules_.end() ? found->second.queries : 0;
}

FakeNameServer::Rule *FakeNameServer::RuleFor(const std::string &name) {
    for (auto &[rule_name, rule] : rules_) {
        if (name == rule_name || name.rfind(rule_name + ".", 0) == 0) {
            return &rule;
        }
    }
    return nullptr;
}

void FakeNameServer::Serve() {
    unsigned char query[512];
    for (;;) {
        pollfd ready[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (ready[1].revents != 0) {
            return;
        }
        if (ready[0].revents == 0) {
            continue;
        }
        sockaddr_in from = {};
        socklen_t from_length = sizeof from;
        const ssize_t got = recvfrom(socket_, query, sizeof query, 0,
                                     reinterpret_cast<sockaddr *>(&from), &from_length);
        std::string name;
        uint16_t type = 0;
        size_t question_end = 0;
        if (got < 12 ||
            !ReadQuestion(query, static_cast<size_t>(got), &name, &type, &question_end)) {
            continue;
        }
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++queries_;
            Rule *rule = RuleFor(name);
            if (rule == nullptr ||
                (rule->kind == Kind::IPV4_AFTER_ONE_LOSS && rule->queries++ == 0)) {
                continue; // never answered, or this one lost
            }
            if (rule->kind != Kind::IPV4_AFTER_ONE_LOSS) {
                ++rule->queries;
            }
            switch (rule->kind) {
            case Kind::IPV4:
            case Kind::IPV4_AFTER_ONE_LOSS:
                reply = Reply(query, question_end, 0, kTypeA,
                              type == kTypeA ? AddressBytes(AF_INET, rule->address) : "");
                break;
            case Kind::IPV6_ONLY:
                reply = Reply(query, question_end, 0, kTypeAAAA,
                              type == kTypeAAAA ? AddressBytes(AF_INET6, rule->address) : "");
                break;
            case Kind::NO_SUCH_NAME:
                reply = Reply(query, question_end, kNoSuchName, type, "");
                break;
            }
        }
        sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
               from_length);
    }
}
