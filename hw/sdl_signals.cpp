// SIGINT and SIGTERM as a flag and a wake-up; see hw/sdl_signals.h.
#include "hw/sdl_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace {

// The handler records the signal's number and writes a byte to the pipe; a detached thread blocked
// on the other end then makes the armed call and ends. wakeLock guards wakeCall between that
// thread, ArmWaker and DisarmWaker.
volatile std::sig_atomic_t pendingSignal;
int wakePipe[2] = {-1, -1};   // the handler writes, the waker reads
std::mutex wakeLock;          // held while wake() runs
void (*wakeCall)();

void OnSignal(int number) {
    pendingSignal = number;
    const char byte = 1;
    // Before ArmWaker has made the pipe this end is -1, and a signal only sets the flag.
    if (wakePipe[1] >= 0) (void)!write(wakePipe[1], &byte, 1);
}

void Waker() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    char byte;
    while (read(wakePipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    // Held through the call, so DisarmWaker waits for a wake() under way. The mutex is not
    // recursive: wake() must not call ArmWaker or DisarmWaker.
    const std::lock_guard<std::mutex> lock(wakeLock);
    if (wakeCall != nullptr) wakeCall();
    wakeCall = nullptr;
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;   // no restart: sleeps return EINTR and look at the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int PendingSignal() { return pendingSignal; }

void ArmWaker(void (*wake)()) {
    {
        const std::lock_guard<std::mutex> lock(wakeLock);
        wakeCall = wake;
    }
    // A repeated call only replaces wakeCall; without a pipe, signals still set the flag.
    if (wakePipe[0] >= 0 || pipe2(wakePipe, O_CLOEXEC) != 0) return;
    // A full pipe must not stall the handler; the read end stays blocking for the waker.
    fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
    std::thread(Waker).detach();
}

void DisarmWaker() {
    const std::lock_guard<std::mutex> lock(wakeLock);
    wakeCall = nullptr;
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, &previous);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
