// SIGINT and SIGTERM as the desktop host sees them: a flag, a sleep cut
// short, and one wake-up call from the waker's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include <pthread.h>

#include "hw/sdl_signals.h"

namespace {

std::atomic<int> wakeCalls;
std::atomic<bool> wakeOnMainThread;
pthread_t mainThread;

void CountWake() {
    ++wakeCalls;
    if (pthread_equal(pthread_self(), mainThread)) wakeOnMainThread = true;
}

bool WaitFor(const std::atomic<int>& value, int want) {
    for (int k = 0; k < 500 && value < want; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return value >= want;
}

TEST(SignalWaker, SignalSetsTheFlagCutsASleepAndWakesOnce) {
    mainThread = pthread_self();
    InstallSignalHandlers();
    EXPECT_EQ(PendingSignal(), 0);
    ArmWaker(CountWake);

    // SIGTERM to this thread while it sleeps for 10 s: the sleep ends at once.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(mainThread, SIGTERM);
    });
    const timespec tenSeconds{10, 0};
    const auto start = std::chrono::steady_clock::now();
    const int slept = clock_nanosleep(CLOCK_MONOTONIC, 0, &tenSeconds, nullptr);
    const auto took = std::chrono::steady_clock::now() - start;
    sender.join();
    EXPECT_EQ(slept, EINTR);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(PendingSignal(), SIGTERM);
    ASSERT_TRUE(WaitFor(wakeCalls, 1)) << "the waker never called";
    EXPECT_FALSE(wakeOnMainThread) << "the wake-up runs on the waker's own thread";

    // A second signal updates the flag; the wake-up was once.
    pthread_kill(mainThread, SIGINT);
    EXPECT_EQ(PendingSignal(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wakeCalls, 1);
}

TEST(SignalWaker, DisarmedItNeverCalls) {
    InstallSignalHandlers();
    ArmWaker(CountWake);
    DisarmWaker();
    raise(SIGINT);
    EXPECT_EQ(PendingSignal(), SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(wakeCalls, 0);
}

}  // namespace
