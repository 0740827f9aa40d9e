#pragma once
// SIGINT and SIGTERM for commands that must leave the board as they found it: the signal only
// raises a flag, which the command's loop reads and answers by taking its way out.
void CatchCliInterrupt();
bool CliInterrupted();
