/*
 * Registers rows that carry only texts and an icon, with no handler; the empty area headings mark
 * where further rows would go.
 */
#include "app/PendingCommands.h"

#include "protocol/Records.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

} // namespace

void RegisterPendingCommands(CCommandTable& table)
{
    // clang-format off
    const CommandInfo rows[] = {
        // cycle tests
        {ID_WINDOW_MANAGER, "Windows...", "Windows...", "Arrange and close the test documents.", I::WindowManager},
        // setup
        // calibrate
        // tests
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
