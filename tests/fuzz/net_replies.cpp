// SPDX-License-Identifier: GPL-2.0-or-later
// The readers of the two replies a search receives, over one datagram of any bytes: a query
// reply and a master list. Every text they return lies inside the datagram and ends within it,
// and writing back what was read gives exactly the bytes they consumed.
#include "net/buffer.h"
#include "net/query.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

NET_Buffer *Datagram(const uint8_t *data, size_t size) {
    NET_Buffer *buffer = NET_NewBuffer(static_cast<uint32_t>(size));
    if (size > 0) {
        memcpy(buffer->data, data, size);
    }
    buffer->len = static_cast<uint32_t>(size);
    return buffer;
}

// A text the reader returned: inside the datagram, with its zero byte inside too.
bool InsideAndEnded(const NET_Buffer *buffer, const char *text) {
    const auto *start = reinterpret_cast<const uint8_t *>(text);
    if (start < buffer->data || start >= buffer->data + buffer->len) {
        return false;
    }
    const size_t room = static_cast<size_t>(buffer->data + buffer->len - start);
    return memchr(start, 0, room) != nullptr;
}

// The bytes before the read position.
std::string Consumed(const NET_Buffer *buffer) {
    return std::string(reinterpret_cast<const char *>(buffer->data), buffer->pos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1500) {
        return 0; // no datagram the socket hands over is longer
    }

    NET_Buffer *reply = Datagram(data, size);
    NET_ServerInfo info;
    if (NET_ReadQueryReply(reply, &info)) {
        FUZZ_CHECK(InsideAndEnded(reply, info.version));
        FUZZ_CHECK(InsideAndEnded(reply, info.description));
        std::string again = {0, NET_QUERY_REPLY};
        again += info.version;
        again += '\0';
        for (int field : {info.state, info.players, info.max_players, info.mode, info.mission}) {
            FUZZ_CHECK(field >= 0 && field <= 255);
            again += static_cast<char>(field);
        }
        again += info.description;
        again += '\0';
        FUZZ_CHECK(again == Consumed(reply));
    }
    FUZZ_CHECK(reply->pos <= reply->len);
    NET_FreeBuffer(reply);

    NET_Buffer *list = Datagram(data, size);
    std::vector<const char *> addresses;
    if (NET_ReadMasterList(list, &addresses)) {
        std::string again = {0, NET_MASTER_LIST_REPLY};
        for (const char *address : addresses) {
            FUZZ_CHECK(InsideAndEnded(list, address));
            again += address;
            again += '\0';
        }
        // What was read is the datagram's start; an unended last text is all that may follow.
        FUZZ_CHECK(again.size() <= size &&
                   again == std::string(reinterpret_cast<const char *>(data), again.size()));
        FUZZ_CHECK(memchr(data + again.size(), 0, size - again.size()) == nullptr);
        FUZZ_CHECK(list->pos == list->len);
    } else {
        FUZZ_CHECK(addresses.empty());
    }
    NET_FreeBuffer(list);
    return 0;
}
