/*
 * Registers the file and cycle-test rows of the command table. Every handler forwards to the
 * CCycleTestDocuments in the command context, and the enable predicates read only flags of the
 * command state.
 */
#include "hwtest/gui/CycleTestCommands.h"

#include "hwtest/gui/ChildFrame.h"
#include "hwtest/gui/CycleTestDocuments.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

// Save and Save As need an active document; their handlers still check Active again.
bool WhenDocumentActive(const CommandState& s) { return s.documentActive; }
// The active view starts a test while none runs and the board grants service access.
bool WhenCycleTestStartable(const CommandState& s) { return s.documentActive && !s.cycleTestRunning && s.serviceAccess; }
// Stop depends on the running flag only, with no document or service check.
bool WhenCycleTestRunning(const CommandState& s) { return s.cycleTestRunning; }

// One instantiation per board kind, so each New row carries its kind in its handler.
template <CycleTestKind kKind> void NewDocument(const CommandContext& c) { c.documents->NewDocument(kKind); }

// Does nothing when no child window is current.
void SaveActive(const CommandContext& c)
{
    if (CChildFrame* window = c.documents->Active())
        c.documents->Save(*window);
}

void SaveActiveAs(const CommandContext& c)
{
    if (CChildFrame* window = c.documents->Active())
        c.documents->SaveAs(*window);
}

// The index is zero-based: Recent File 1 passes 0, the first entry of the recent list, and its id
// ID_FILE_MRU_FILE1 + 0 is the action ShowRecent relabels for that entry.
template <int kIndex> void OpenRecent(const CommandContext& c) { c.documents->OpenRecent(kIndex); }

} // namespace

// Rows are added in array order. The four recent rows use consecutive ids from ID_FILE_MRU_FILE1,
// so ShowRecent can find them by offset. New asks the documents object for the board's kind and
// opens nothing when that gives none.
void RegisterCycleTestCommands(CCommandTable& table)
{
    // clang-format off
    const CommandInfo rows[] = {
        {ID_FILE_NEW_MAIN_TEST, "New Main PCB Test", "Main PCB Test", "Start a cycle test document for a main board.", I::NewTest,
         nullptr, nullptr, NewDocument<CycleTestKind::Main>},
        {ID_FILE_NEW_RELAY_TEST, "New Relay PCB Test", "Relay PCB Test", "Start a cycle test document for a relay card.", I::NewTest,
         nullptr, nullptr, NewDocument<CycleTestKind::Relay>},
        {ID_FILE_NEW_SENSOR_TEST, "New Sensor PCB Test", "Sensor PCB Test", "Start a cycle test document for a sensor card.", I::NewTest,
         nullptr, nullptr, NewDocument<CycleTestKind::Sensor>},
        {ID_FILE_NEW, "&New", "New", "Start a cycle test document for the board kind last used.", I::NewTest,
         nullptr, nullptr, [](const CommandContext& c) { c.documents->NewDocumentOfBoard(); }},
        {ID_FILE_OPEN, "&Open...", "Open...", "Open a saved cycle test document.", I::Open,
         nullptr, nullptr, [](const CommandContext& c) { c.documents->Open(); }},
        {ID_FILE_SAVE, "&Save", "Save", "Save the active cycle test document.", I::Save, WhenDocumentActive, nullptr, SaveActive},
        {ID_FILE_SAVE_AS, "Save &As...", "Save As...", "Save the active cycle test document under another name.", I::Save,
         WhenDocumentActive, nullptr, SaveActiveAs},
        {ID_FILE_MRU_FILE1, "Recent File 1", "Recent File 1", "Open a cycle test document used lately.", I::Open, nullptr, nullptr, OpenRecent<0>},
        {ID_FILE_MRU_FILE1 + 1, "Recent File 2", "Recent File 2", "Open a cycle test document used lately.", I::Open, nullptr, nullptr, OpenRecent<1>},
        {ID_FILE_MRU_FILE1 + 2, "Recent File 3", "Recent File 3", "Open a cycle test document used lately.", I::Open, nullptr, nullptr, OpenRecent<2>},
        {ID_FILE_MRU_FILE1 + 3, "Recent File 4", "Recent File 4", "Open a cycle test document used lately.", I::Open, nullptr, nullptr, OpenRecent<3>},
        {ID_BUTTON_START_DUTY_CYCLE_TEST, "Start Cycle Test", "Start", "Start the cycle test of the active document.", I::StartCycleTest,
         WhenCycleTestStartable, nullptr, [](const CommandContext& c) { c.documents->StartActive(); }},
        {ID_BUTTON_STOP_DUTY_CYCLE_TEST, "Stop Cycle Test", "Stop", "Stop the running cycle test.", I::StopCycleTest,
         WhenCycleTestRunning, nullptr, [](const CommandContext& c) { c.documents->Stop(); }},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
