// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/child_failures.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <utility>

namespace {

// A record: "<type> <line> <file length> <message length>\n<file><message>".
std::string Encode(const testing::TestPartResult &result) {
    const std::string file = result.file_name() != nullptr ? result.file_name() : "";
    const std::string message = result.message();
    std::ostringstream record;
    record << static_cast<int>(result.type()) << ' ' << result.line_number() << ' ' << file.size()
           << ' ' << message.size() << '\n'
           << file << message;
    return record.str();
}

// Takes the place of the reporter in force, as gtest's own failure-catching checks do, so that
// the child's checks reach the parent even inside such a check.
class Forwarder : public testing::ScopedFakeTestPartResultReporter {
  public:
    Forwarder(InterceptMode mode, std::function<void(const std::string &)> send)
        : ScopedFakeTestPartResultReporter(mode, &unused_), send_(std::move(send)) {}
    void ReportTestPartResult(const testing::TestPartResult &result) override {
        if (result.failed() || result.skipped()) {
            send_(Encode(result));
        }
    }

  private:
    testing::TestPartResultArray unused_;
    std::function<void(const std::string &)> send_;
};

// The child ends without unwinding, so the forwarders stay in place until it is gone: static
// storage, never destroyed, which no leak check takes for lost.
alignas(Forwarder) unsigned char forwarder_storage[2][sizeof(Forwarder)];

} // namespace

void ForwardChildChecks(std::function<void(const std::string &record)> send) {
    // Other threads report through the global reporter, this one through its own.
    new (forwarder_storage[0]) Forwarder(Forwarder::INTERCEPT_ALL_THREADS, send);
    new (forwarder_storage[1]) Forwarder(Forwarder::INTERCEPT_ONLY_CURRENT_THREAD, std::move(send));
}

void ReportChildChecks(const std::string &records) {
    size_t at = 0;
    while (at < records.size()) {
        const size_t header_end = records.find('\n', at);
        std::istringstream header(records.substr(at, header_end - at));
        int type = 0;
        int line = 0;
        size_t file_size = 0;
        size_t message_size = 0;
        header >> type >> line >> file_size >> message_size;
        if (header_end == std::string::npos || header.fail() ||
            records.size() - (header_end + 1) < file_size + message_size) {
            ADD_FAILURE() << "the child's report of a check was cut short: " << records.substr(at);
            return;
        }
        const std::string file = records.substr(header_end + 1, file_size);
        const std::string message = records.substr(header_end + 1 + file_size, message_size);
        at = header_end + 1 + file_size + message_size;
        GTEST_MESSAGE_AT_(file.empty() ? nullptr : file.c_str(), line, "",
                          static_cast<testing::TestPartResult::Type>(type))
            << "in the child process: " << message;
    }
}
