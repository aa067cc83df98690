// SIGINT and SIGTERM for the desktop host: a flag the platform operations
// look at, and a wake-up for a wait that a signal alone does not end.
//
//   InstallSignalHandlers()  handlers for SIGINT and SIGTERM, installed
//                            without restart, so that a sleep or a blocking
//                            read they interrupt returns EINTR
//   PendingSignal()          the signal received last, 0 before any
//   ArmWaker(wake)           from now on the first signal also calls wake(),
//                            once, from a small thread of its own with every
//                            signal blocked (a wait in a library that resumes
//                            after EINTR, such as SDL's event wait, can be
//                            ended by an event that wake() posts)
//   DisarmWaker()            wake() is not called any more; when this returns
//                            no call of it is under way, so what it touches
//                            may go
//   SignalsHeld              while one lives, SIGINT and SIGTERM are held
//                            back on this thread; threads started meanwhile
//                            inherit the mask, so the signals still go to
//                            this thread, whose sleeps they cut short
//
// The handler only stores the number and writes one byte to a pipe, both
// safe in a signal handler; the thread reads the pipe.
#pragma once

#include <signal.h>

void InstallSignalHandlers();
int PendingSignal();
void ArmWaker(void (*wake)());
void DisarmWaker();

struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous;
};
