/*
 * Checks CSha256 against the system sha256sum tool at lengths around the padding boundaries, and
 * checks that feeding bytes in uneven pieces gives the same digest as one update.
 */
#include <gtest/gtest.h>

#include "firmware/Sha256.h"
#include "test/firmware/DfuTestFiles.h"

using namespace dfutest;

// Lengths around the padding boundaries (55/56/64 bytes) and across many blocks, checked
// against sha256sum.
TEST(Sha256, MatchesSha256sum)
{
    ScratchDir dir;
    for (std::size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 100003}) {
        const auto bytes = Bytes(size, static_cast<uint8_t>(size));
        const ToolResult peer = RunTool("sha256sum " + dir.Write("x.bin", bytes));
        ASSERT_EQ(peer.exitCode, 0);
        // sha256sum prints the 64 hex digits before the file name, so only that prefix is
        // compared.
        EXPECT_EQ(CSha256::HexDigest(bytes), peer.output.substr(0, 64)) << size << " bytes";
    }
}

TEST(Sha256, PiecewiseUpdateEqualsOneShot)
{
    const auto bytes = Bytes(5000, 9);
    CSha256 sha;
    // Piece sizes run 1, 4, 13, 40, 24, 73… and stay within 1..97; the last piece is clamped to
    // the bytes left.
    for (std::size_t at = 0, n = 1; at < bytes.size(); at += n, n = n * 3 % 97 + 1)
        sha.Update(std::span(bytes).subspan(at, std::min(n, bytes.size() - at)));
    CSha256 whole;
    whole.Update(bytes);
    EXPECT_EQ(sha.Final(), whole.Final());
}
