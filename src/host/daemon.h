// Daemonising and the quit signals of service mode.
#pragma once

#include <csignal>

// 0 at start; set to 1 by OnQuitSignal only. volatile sig_atomic_t: safe to write from a
// handler, and re-read from memory after every wake-up of the wait loop.
extern volatile sig_atomic_t g_quit_flag;

// Double fork into a session-less daemon with working directory /opt/vuvuvavud/ and
// descriptors 0-2 on /dev/null. Returns 0, or -1 when a step failed (the process then carries
// on in whatever state it reached).
int Daemonize();
void InstallQuitHandlers();
void OnQuitSignal(int signal_number, siginfo_t* info, void* context);
// Blocks the service's signal set in the calling thread and sleeps until the quit flag is set.
void WaitForQuitSignal();
