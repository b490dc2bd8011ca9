// SPDX-License-Identifier: GPL-2.0-or-later
// Linux only, inside RunInPrivateNetwork's body: a name server of the test's own on
// 127.0.0.1:53, made the system's only one by a resolv.conf of its own (with the given
// `options timeout:` and `attempts:`) bind-mounted over /etc/resolv.conf in a private mount
// namespace. It answers the names it is told of, each as told, and never answers any other name,
// so that lookups of those wait until the resolver's time-outs run out. A rule for a name also
// covers that name with a search domain appended, as the resolver may ask for it. Where the
// mount namespace cannot be made, the child ends with ExitCannotRunHere (a skip, or a failure in CI).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <thread>

class FakeNameServer {
  public:
    FakeNameServer(int timeout_s, int attempts);
    ~FakeNameServer();
    FakeNameServer(const FakeNameServer &) = delete;
    FakeNameServer &operator=(const FakeNameServer &) = delete;

    // `name` has the IPv4 `address` (dotted).
    void Answer(const std::string &name, const std::string &address);
    // The same, but the first query for `name` is dropped, as a lossy link would drop it.
    void AnswerAfterOneLoss(const std::string &name, const std::string &address);
    // `name` has the IPv6 `address` only: a query for its IPv4 address gets an empty answer.
    void AnswerIPv6Only(const std::string &name, const std::string &address);
    // `name` does not exist.
    void NoSuchName(const std::string &name);

    // Queries received so far, of every name or of one (with its rule's suffixes).
    int Queries() const;
    int Queries(const std::string &name) const;

  private:
    enum class Kind { IPV4, IPV4_AFTER_ONE_LOSS, IPV6_ONLY, NO_SUCH_NAME };
    struct Rule {
        Kind kind;
        std::string address;
        int queries = 0;
    };

    void Serve();
    // The rule for a queried name, or null.
    Rule *RuleFor(const std::string &name);
    void Add(const std::string &name, Kind kind, const std::string &address);

    int socket_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::map<std::string, Rule> rules_;
    int queries_ = 0;
    std::thread thread_;
};
