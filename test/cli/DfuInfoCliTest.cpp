/*
 * Checks olvane-cli dfu-info on DfuSe files, some packed by the external dfuse-pack tool and
 * others by the tests' own File writer. It covers the JSON and text listings of each target and
 * element, the escaping of names, and the reader's refusal of a damaged prefix. It also checks
 * that a broken, missing or absent file fails with one line on stderr and nothing on stdout. Each
 * test works in its own ScratchDir and starts the tools through a shell with RunTool.
 */
#include <gtest/gtest.h>

#include "test/firmware/DfuTestFiles.h"

using namespace dfutest;

namespace {

// sha256sum prints the 64 hex digits of the digest before the file name, so the first 64
// characters are the value the JSON must show.
std::string Sha256sum(const ScratchDir& dir, const std::string& file)
{
    return RunTool("sha256sum " + dir.Path(file)).output.substr(0, 64);
}

} // namespace

TEST(DfuInfoCli, JsonOfAPackedFile)
{
    ScratchDir dir;
    dir.Write("a.bin", Bytes(3000, 1));
    dir.Write("b.bin", Bytes(17, 2));
    // -D sets 0x1fc9:0x8002, shown in the JSON in decimal as vid 8137 and pid 32770; the @1 suffix
    // puts b.bin in a second target with alternate 1.
    ASSERT_EQ(RunTool("dfuse-pack -D 0x1fc9:0x8002 -b 0x08000000:" + dir.Path("a.bin") +
                      " -b 0x08010000@1:" + dir.Path("b.bin") + " " + dir.Path("p.dfu") + " >/dev/null")
                  .exitCode,
              0);
    const ToolResult info =
        RunTool(std::string(OLVANE_CLI_PATH) + " dfu-info " + dir.Path("p.dfu") + " --json");
    EXPECT_EQ(info.exitCode, 0);
    // Addresses are decimal too: 134217728 is 0x08000000 and 134283264 is 0x08010000; each target
    // carries the name dfuse-pack writes.
    EXPECT_EQ(info.output,
              "{\"vid\":8137,\"pid\":32770,\"bcdDevice\":0,\"targets\":["
              "{\"alternate\":0,\"named\":1,\"name\":\"ST...\",\"elements\":[{\"address\":134217728,"
              "\"size\":3000,\"sha256\":\"" +
                  Sha256sum(dir, "a.bin") +
                  "\"}]},"
                  "{\"alternate\":1,\"named\":1,\"name\":\"ST...\",\"elements\":[{\"address\":134283264,"
                  "\"size\":17,\"sha256\":\"" +
                  Sha256sum(dir, "b.bin") + "\"}]}]}\n");
}

TEST(DfuInfoCli, NamesAreEscaped)
{
    ScratchDir dir;
    // The name holds a quote, a backslash, the control byte 0x01 and the byte 0xE9.
    dir.Write("n.dfu", File({Target{.name = "a\"b\\c\x01\xE9"}}));
    const ToolResult info = RunTool(std::string(OLVANE_CLI_PATH) + " dfu-info --json " + dir.Path("n.dfu"));
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_NE(info.output.find(R"("name":"a\"b\\c\u0001\u00e9")"), std::string::npos) << info.output;
}

TEST(DfuInfoCli, BadFileFailsWithTheReadersText)
{
    ScratchDir dir;
    std::vector<uint8_t> bytes = File({Target{.elements = {{0x08000000, Bytes(10, 1)}}}});
    // Changing byte 5 of an otherwise valid file is enough for the reader to refuse its prefix.
    bytes[5] = 2;
    dir.Write("bad.dfu", bytes);
    const ToolResult info =
        RunTool(std::string(OLVANE_CLI_PATH) + " dfu-info " + dir.Path("bad.dfu") + " 2>&1");
    EXPECT_EQ(info.exitCode, 1);
    // stderr is merged into the output here, so it holds just the reader's text after the program
    // name.
    EXPECT_EQ(info.output, "olvane-cli: Bad Prefix.\n");
}

TEST(DfuInfoCli, ATargetNamedTwoShowsTheOffsetItsElementsLandAt)
{
    // dfuse-pack writes every target as named 1, so the file is made by our own writer.
    ScratchDir dir;
    // The first target is named 2 with an offset of 0x00010000; the second takes the writer's
    // defaults for named and offset.
    const std::string path = dir.Write(
        "o.dfu", File({Target{.named = 2, .name = "Internal Flash", .offset = 0x00010000,
                              .elements = {{0x08000000, Bytes(16, 3)}}},
                       Target{.alternate = 1, .name = "Option Bytes", .elements = {{0x1FFFC000, Bytes(8, 4)}}}}));
    // Every fragment of a row must appear: the JSON gives the offset in decimal, 65536, and the
    // text listing in hex.
    const struct {
        const char* option;
        std::vector<std::string> parts; // the second target's has no offset: its file gives none
    } rows[] = {
        {" --json",
         {"{\"alternate\":0,\"named\":2,\"name\":\"Internal Flash\",\"offset\":65536,"
          "\"elements\":[{\"address\":134217728,\"size\":16,",
          "{\"alternate\":1,\"named\":1,\"name\":\"Option Bytes\",\"elements\":["}},
        {"",
         {"target 0: alternate 0, named 2, name \"Internal Flash\", offset 0x00010000, 1 element(s)\n  0x08000000 ",
          "target 1: alternate 1, named 1, name \"Option Bytes\", 1 element(s)\n"}},
    };
    for (const auto& row : rows) {
        const ToolResult info = RunTool(std::string(OLVANE_CLI_PATH) + " dfu-info " + path + row.option);
        EXPECT_EQ(info.exitCode, 0);
        for (const std::string& part : row.parts)
            EXPECT_NE(info.output.find(part), std::string::npos) << part << "\nin\n" << info.output;
    }
}

// Every failure is one line on stderr with the system's text; stdout stays empty for a script
// that parses it.
TEST(DfuInfoCli, FailuresGoToStderrAlone)
{
    ScratchDir dir;
    std::vector<uint8_t> bytes = File({Target{.elements = {{0x08000000, Bytes(10, 1)}}}});
    bytes[5] = 2;
    dir.Write("bad.dfu", bytes);
    const struct {
        std::string arguments;
        int exitCode;
        std::string err;
    } cases[] = {
        {dir.Path("bad.dfu") + " --json", 1, "olvane-cli: Bad Prefix.\n"},
        {dir.Path("none.dfu"), 1, "olvane-cli: Failed to open \"" + dir.Path("none.dfu") + "\"\n"},
        {"--json", 2, "olvane-cli: dfu-info needs a file\n"},
    };
    for (const auto& c : cases) {
        // stderr goes to its own file, so the captured stdout can be checked empty on its own.
        const ToolResult info = RunTool(std::string(OLVANE_CLI_PATH) + " dfu-info " + c.arguments + " 2>" +
                                        dir.Path("stderr.txt"));
        const auto err = dir.Read("stderr.txt");
        EXPECT_EQ(info.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(info.output, "") << c.arguments;
        EXPECT_EQ(std::string(err.begin(), err.end()), c.err) << c.arguments;
    }
}
