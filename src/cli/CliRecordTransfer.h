#pragma once
// What `read` and `write` share: the record named on the command line, on the board given
// with -d, read afresh or written and read back through the scheduler like the dialogs do.
#include <cstdint>
#include <memory>
#include <span>

#include "cli/CliBoardRecords.h"
#include "cli/CliDevice.h"

struct CliRecordTarget {
    const CliReadable* readable = nullptr;
    int channel = 0;
    std::unique_ptr<CCliDevice> board;
};

// Takes RECORD, -d and --channel (a command takes its own options first, as this finishes the
// arguments), connects and checks that the board has the record. CLI_OK, or the exit code
// after the message was printed.
int OpenRecordTarget(CCliArgs& args, const CliGlobals& globals, CliRecordTarget& target);
// Reads the record again, whatever the scheduler fetched after the identity.
int FetchRecord(CliRecordTarget& target);
// Writes a record of a file kind (its bytes, ReadableBytes' size) and waits for the board's
// acknowledgement and the read-back; a refusal or a read-back that differs fails.
int StoreRecord(CliRecordTarget& target, std::span<const uint8_t> record);
