/*
 * Turns SIGINT and SIGTERM into a flag that OnInterrupt sets and CliInterrupted reads; nothing
 * here ever clears it.
 */
#include "cli/CliInterrupt.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t s_interrupted = 0;

void OnInterrupt(int) { s_interrupted = 1; }

} // namespace

void CatchCliInterrupt()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool CliInterrupted() { return s_interrupted != 0; }
