// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/socket.h"
#include "tests/support/network_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class SocketWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(PL_OpenUdpSocket(1 << 16, &watched), 0);
        ASSERT_EQ(PL_OpenUdpSocket(1 << 16, &sender), 0);
        ASSERT_EQ(PL_NewSocketWait(&wait), 0);
    }
    void TearDown() override {
        PL_FreeSocketWait(wait);
        PL_CloseSocket(watched);
        PL_CloseSocket(sender);
    }

    void Send() {
        int error = 0;
        ASSERT_EQ(PL_SendDatagram(sender, Loopback(), PL_SocketPort(watched), "q", 1, &error),
                  PL_SendResult::SENT)
            << error;
    }
    PL_ReceiveResult Receive() {
        char data[16];
        size_t length = 0;
        uint32_t host = 0;
        uint16_t port = 0;
        int error = 0;
        return PL_ReceiveDatagram(watched, data, sizeof data, &length, &host, &port, &error);
    }
    struct WaitEnd {
        bool readable;
        bool after_interrupt; // the interrupt had been sent when the wait returned
    };
    // The wait as the watching thread runs it, interrupted from here after a while in case it
    // does not end on its own.
    WaitEnd WaitInterruptedLater() {
        std::atomic<bool> ended{false};
        std::atomic<bool> sent{false};
        std::thread interrupter([&] {
            for (int i = 0; i < 20 && !ended.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            sent.store(true);
            PL_InterruptSocketWait(wait);
        });
        const bool readable = PL_WaitForDatagram(wait, watched);
        const bool after_interrupt = sent.load();
        ended.store(true);
        interrupter.join();
        return {readable, after_interrupt};
    }

    PL_Socket watched = PL_NO_SOCKET;
    PL_Socket sender = PL_NO_SOCKET;
    PL_SocketWait *wait = nullptr;
};

// The wait ends on a datagram and leaves it to be taken; with the socket empty again it sleeps
// until interrupted, from another thread or by an interrupt made before it began.
TEST_F(SocketWaitTest, EndsOnADatagramOrAnInterruptOnly) {
    Send();
    EXPECT_TRUE(PL_WaitForDatagram(wait, watched));
    EXPECT_TRUE(PL_WaitForDatagram(wait, watched)) << "still there: nothing was taken";
    EXPECT_EQ(Receive(), PL_ReceiveResult::DATAGRAM);
    EXPECT_EQ(Receive(), PL_ReceiveResult::NONE);

    const WaitEnd empty = WaitInterruptedLater();
    EXPECT_FALSE(empty.readable) << "an empty socket woke the wait";
    EXPECT_TRUE(empty.after_interrupt) << "the wait on an empty socket ended before its interrupt";

    // Two interrupts before a wait end that one wait, and no other.
    PL_InterruptSocketWait(wait);
    PL_InterruptSocketWait(wait);
    EXPECT_FALSE(PL_WaitForDatagram(wait, watched));
    Send();
    EXPECT_TRUE(WaitInterruptedLater().readable) << "a second interrupt was left over";
    EXPECT_EQ(Receive(), PL_ReceiveResult::DATAGRAM);
}

// A datagram that arrives while the wait is already asleep wakes it.
TEST_F(SocketWaitTest, DatagramArrivingDuringTheWaitEndsIt) {
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        Send();
    });
    EXPECT_TRUE(PL_WaitForDatagram(wait, watched));
    later.join();
    EXPECT_EQ(Receive(), PL_ReceiveResult::DATAGRAM);
}

} // namespace
