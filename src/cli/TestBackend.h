#pragma once
// olvane-cli test NAME: every hardware test of the desktop program from a shell, so a factory
// script runs exactly what a technician's dialog runs. The command (CmdTest.cpp) reads the
// common options, connects, enters the test's mode, hands the board to the test and leaves the
// mode again on every way out: done, failed, Ctrl-C or SIGTERM, the board dropping out of the
// mode, a lost connection. One backend per NAME does what the dialog's controls do from its
// options and shows what the dialog shows; it registers itself with OLVANE_TEST_BACKEND from
// its own file (CmdTest<Name>.cpp), so adding a test touches nothing else.
//
// Output, stdout: one line per control whose shown value changed since it was last shown,
// "<label>: <value>" in the dialog's own texts; with --json one object per line,
// {"control":"<label>","value":<value>} (a test may add fields of its own).
// Failures, stderr: "olvane-cli: <the system's text>".
// Exit: CLI_OK (0) done, CLI_FAILED (1) failed or refused, CLI_USAGE (2) bad usage.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "cli/CliCommand.h"

class CCliDevice;
class CDevice;
class CTestModeSession;

// The board, held in the test's mode, and the output, as a test sees them.
class CTestRun {
public:
    CTestRun(CCliDevice& board, CTestModeSession* session, bool json, std::chrono::milliseconds hold);

    CDevice& Device();
    uint32_t DeviceType();
    bool Json() const { return m_json; }

    // Shows `label` with its value when it differs from what was last shown for the label.
    void Show(const std::string& label, bool on);           // "on" / "off"; true / false
    void Show(const std::string& label, long long value);   // "%lld"; a number
    void Show(const std::string& label, const std::string& text); // as is; a string
    void Show(const std::string& label, const char* text) { Show(label, std::string(text)); }
    // The line as given: `text` after "<label>: ", `json` (the fields after "control") as is.
    void ShowLine(const std::string& label, const std::string& text, const std::string& jsonFields);

    // Raises one request and waits for the board's answer, while the mode holds. False when it
    // failed: refused (the service log's line on stderr), unanswered, the mode or the
    // connection lost, stopped.
    bool Request(uint8_t command, const std::function<bool()>& raise);
    // Waits until `shown` holds or `bound` has passed, checking the mode as the dialog's tick
    // does. False when the run has to stop (the reason is on stderr).
    bool Wait(std::chrono::milliseconds bound, const std::function<bool()>& shown = {});
    // Holds for --hold, calling `refresh` every 100 ms (the dialog's tick work). False when the
    // run has to stop.
    bool Hold(const std::function<void()>& refresh = {});
    // Puts the failure on stderr; CLI_FAILED.
    int Fail(const std::string& text);
    // The run's end: CLI_OK unless something failed or a stop was requested.
    int End() const { return m_failed ? CLI_FAILED : CLI_OK; }

private:
    // The test mode still held and the run not stopped; otherwise the reason goes to stderr once.
    bool Going();

    CCliDevice& m_board;
    CTestModeSession* m_session; // none for a test without a test mode
    bool m_json;
    std::chrono::milliseconds m_hold;
    bool m_failed = false;
    std::map<std::string, std::string> m_shown; // label -> last line
};

// One test as its options ask for it.
class ITestJob {
public:
    virtual ~ITestJob() = default;
    // The test mode the job runs in on a board of `deviceType` (TEST_MODE_NONE: none), or the
    // reason this board has no such test.
    virtual CResult<uint32_t> Mode(uint32_t deviceType) const = 0;
    // Does what the dialog's controls do; returns run.End() or CLI_FAILED.
    virtual int Run(CTestRun& run) = 0;
};

struct TestBackend {
    std::string name;
    std::string synopsis; // its options and what it does, help lines after "test NAME -d DEV"
    // Reads the job's own options (the common ones are taken already); a usage error otherwise.
    std::function<CResult<std::unique_ptr<ITestJob>>(CCliArgs& args)> parse;
};

void RegisterTestBackend(TestBackend backend);

// A u32 written in hexadecimal, with or without 0x ("--set 5", "--mask 0x800").
std::optional<uint32_t> ParseTestHex(std::string_view text);

struct TestBackendRegistrar {
    explicit TestBackendRegistrar(TestBackend backend) { RegisterTestBackend(std::move(backend)); }
};

#define OLVANE_TEST_CONCAT2(a, b) a##b
#define OLVANE_TEST_CONCAT(a, b) OLVANE_TEST_CONCAT2(a, b)
#define OLVANE_TEST_BACKEND(name, synopsis, parse) \
    static const TestBackendRegistrar OLVANE_TEST_CONCAT(s_testBackend, __LINE__){TestBackend{name, synopsis, parse}}
