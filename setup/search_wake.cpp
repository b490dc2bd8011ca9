// SPDX-License-Identifier: GPL-2.0-or-later
#include "setup/search_wake.h"

#include "textscreen/input.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// One thread sleeps in PL_WaitForDatagram, turns a readable socket into a single TS_WakeMainLoop
// and then parks on the condition variable until it is armed again. The mutex guards armed and
// stop while the thread runs. The fields socket and wait change only while no thread exists, so
// the thread reads them without the lock.
struct SearchWake {
    PL_Socket socket = PL_NO_SOCKET;
    PL_SocketWait *wait = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = true;
    bool stop = false;
    std::thread thread;
};

// Never destroyed: a program that ends with a watch running must not stop on its thread.
SearchWake &watch = *new SearchWake;

void Watch() {
    std::unique_lock lock(watch.mutex);
    for (;;) {
        watch.changed.wait(lock, [] { return watch.armed || watch.stop; });
        if (watch.stop) {
            return;
        }
        // Released for the blocking wait, because RearmSearchWake and StopSearchWake need the
        // mutex meanwhile; stop may have changed by the time it is taken back.
        lock.unlock();
        const bool readable = PL_WaitForDatagram(watch.wait, watch.socket);
        lock.lock();
        if (watch.stop) {
            return;
        }
        if (readable) {
            watch.armed = false;
            TS_WakeMainLoop();
        }
    }
}

} // namespace

bool StartSearchWake(PL_Socket socket) {
    StopSearchWake();
    if (socket == PL_NO_SOCKET) {
        return false;
    }
    // Made once and kept for later watches.
    if (watch.wait == nullptr && PL_NewSocketWait(&watch.wait) != 0) {
        watch.wait = nullptr;
        return false;
    }
    watch.socket = socket;
    watch.armed = true;
    watch.stop = false;
    try {
        watch.thread = std::thread(Watch);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void RearmSearchWake() {
    {
        std::lock_guard lock(watch.mutex);
        if (watch.armed || !watch.thread.joinable()) {
            return;
        }
        watch.armed = true;
    }
    watch.changed.notify_one();
}

void StopSearchWake() {
    if (!watch.thread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(watch.mutex);
        watch.stop = true;
    }
    // The thread may be parked on the condition variable or blocked on the socket, so both are
    // woken before the join.
    watch.changed.notify_one();
    PL_InterruptSocketWait(watch.wait);
    watch.thread.join();
    watch.socket = PL_NO_SOCKET;
}

bool SearchWakeWatching() {
    return watch.thread.joinable();
}
