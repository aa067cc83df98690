// SIGINT and SIGTERM as the operating system seam gives them to the desktop
// host: a status, a sleep cut short, and one wake-up call from the waker's
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>

#include "hw/os.h"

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
    os::CatchInterrupts(os::InterruptCatching{});
    EXPECT_EQ(os::InterruptStatus(), 0);
    EXPECT_STREQ(os::InterruptName(), "");
    os::ArmWaker(CountWake);

    // SIGTERM to this thread while it sleeps for 10 s: the sleep ends at once.
    std::thread sender([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(mainThread, SIGTERM);
    });
    const auto start = std::chrono::steady_clock::now();
    const bool sleptToTheEnd = os::SleepUntilNs(os::NowNs() + 10000000000LL);
    const auto took = std::chrono::steady_clock::now() - start;
    sender.join();
    EXPECT_FALSE(sleptToTheEnd);
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(os::InterruptStatus(), 128 + SIGTERM);
    EXPECT_STREQ(os::InterruptName(), "SIGTERM");
    ASSERT_TRUE(WaitFor(wakeCalls, 1)) << "the waker never called";
    EXPECT_FALSE(wakeOnMainThread) << "the wake-up runs on the waker's own thread";

    // A second signal changes nothing: the first one decides; the wake-up was once.
    pthread_kill(mainThread, SIGINT);
    EXPECT_EQ(os::InterruptStatus(), 128 + SIGTERM);
    EXPECT_STREQ(os::InterruptName(), "SIGTERM");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wakeCalls, 1);
}

TEST(SignalWaker, DisarmedItNeverCalls) {
    os::CatchInterrupts(os::InterruptCatching{});
    os::ArmWaker(CountWake);
    os::DisarmWaker();
    raise(SIGINT);
    EXPECT_NE(os::InterruptStatus(), 0);   // the first signal of this process's tests, whichever ran first
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(wakeCalls, 0);
}

}   // namespace
