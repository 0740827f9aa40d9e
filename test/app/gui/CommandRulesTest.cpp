// The enabling matrix of the main frame's commands, checked over every combination of the
// inputs it depends on against the matrix written out as data, and the command table's
// actions following it.
#include <QAction>
#include <QTest>
#include <optional>
#include <set>

#include "app/AreaCommands.h"
#include "links/HardwarePoller.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandRules.h"
#include "widgets/CommandTable.h"

namespace {

// One row of the matrix: what a command needs. Empty sets mean "any".
struct Need {
    // The commands that share these needs; each id is checked against this row alone.
    std::vector<int> ids;
    // Requires CommandState::identified.
    bool identified = false;
    // Requires serviceAccess.
    bool service = false;
    std::set<int> layouts;
    std::set<int> testStates;
    // Any nonzero errorFlags satisfies this.
    bool errorBits = false;
    // One bit that must be set in mainStatusFlags; 0 asks for nothing.
    uint16_t mainStatusBit = 0;
    std::set<int> modes;
    bool bootLoaderInContact = false; // mode 4, or mode 2 with the boot loader communicating
    bool documentActive = false;
    // Empty accepts either value; a set value must equal cycleTestRunning.
    std::optional<bool> cycleTestRunning;
};

// The expected matrix, written out by hand and built on the first call; commands not listed are
// expected to be enabled in every state.
const std::vector<Need>& Matrix()
{
    static const std::vector<Need> rows = {
        {.ids = {ID_BUTTON_CONFIGURE, ID_BUTTON_HARDWARE_SETTINGS, ID_BUTTON_SET_DATE_TIME, ID_BUTTON_DEVICE_INFO,
                 ID_BUTTON_HANG_DEVICE, ID_BUTTON_REBOOT, ID_BUTTON_POWER_DOWN, ID_SET_LEDS, ID_BUTTON_TEST_MCU_PINS,
                 ID_VIEW_MODBUS_OUTPUT},
         .identified = true},
        {.ids = {ID_BUTTON_CLEAR_ERRORS}, .identified = true, .errorBits = true},
        {.ids = {ID_BUTTON_RESET_ALARMS}, .identified = true, .layouts = {0, 3, 4}},
        {.ids = {ID_BUTTON_SET_LOW_POWER}, .service = true},
        {.ids = {ID_BUTTON_TEST_PERIPHERALS, ID_BUTTON_CHANNEL_SETTINGS, ID_BUTTON_SENSOR_CALIBRATE,
                 ID_BUTTON_CALIBRATE_CHANNEL_SELECTION, ID_BUTTON_CALIBRATE_FRESH_AIR, ID_BUTTON_CALIBRATE_GAS,
                 ID_BUTTON_CALIBRATE_420_INPUT, ID_BUTTON_CALIBRATE_420_OUTPUT},
         .service = true,
         .layouts = {2, 3}},
        {.ids = {ID_BUTTON_TEST_MEMORY, ID_BUTTON_REINITIALIZE, ID_ETHERNET_TEST, ID_BUTTON_RESET_PASSWORD},
         .service = true,
         .layouts = {3}},
        {.ids = {ID_BUTTON_LEL_CURRENT, ID_COMBO_RELAYS_DEACT}, .service = true, .layouts = {2}},
        {.ids = {ID_SET_RELAYS}, .service = true, .layouts = {1, 3}, .testStates = {0, 4}},
        {.ids = {ID_BUTTON_TEST_CARD_SLOTS}, .service = true, .layouts = {3}, .testStates = {0, 6}},
        {.ids = {ID_BUTTON_TEST_MODBUS}, .service = true, .layouts = {3}, .testStates = {0, 8}},
        {.ids = {ID_BUTTON_TEST_SDCARD}, .service = true, .layouts = {3}, .testStates = {0, 9}},
        {.ids = {ID_BUTTON_TEST_USB_FLASH_DRIVE}, .service = true, .layouts = {3}, .testStates = {0, 10}},
        {.ids = {ID_BUTTON_CALIBRATE_TOUCH_SCREEN, ID_BUTTON_LCD_TEST_SCREEN}, .service = true, .layouts = {3}, .testStates = {0}},
        {.ids = {ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE}, .service = true, .layouts = {3}, .mainStatusBit = 1u << 10},
        {.ids = {ID_BUTTON_FIRMWARE_DOWNLOAD, ID_BUTTON_FIRMWARE_ERASE, ID_BUTTON_FIRMWARE_READ}, .bootLoaderInContact = true},
        {.ids = {ID_BUTTON_DFU_DEVICE_MAP, ID_BUTTON_SET_SERIAL_NUMBER}, .modes = {4}},
        {.ids = {ID_BUTTON_BOOTLOADER_START}, .modes = {1, 3}},
        {.ids = {ID_BUTTON_FIRMWARE_START}, .modes = {2, 4}},
        {.ids = {ID_FILE_SAVE, ID_FILE_SAVE_AS}, .documentActive = true},
        {.ids = {ID_BUTTON_START_DUTY_CYCLE_TEST}, .service = true, .documentActive = true, .cycleTestRunning = false},
        {.ids = {ID_BUTTON_STOP_DUTY_CYCLE_TEST}, .cycleTestRunning = true},
    };
    return rows;
}

// Evaluates the row independently of the table: each requirement is checked in turn, and the first
// one not met returns false.
bool Expected(const Need& n, const CommandState& s)
{
    // A set names the allowed values; an empty set allows every value.
    auto in = [](const std::set<int>& set, int v) { return set.empty() || set.count(v) != 0; };
    if (n.identified && !s.identified)
        return false;
    if (n.service && !s.serviceAccess)
        return false;
    if (!in(n.layouts, s.layout) || !in(n.testStates, s.testState) || !in(n.modes, s.mode))
        return false;
    if (n.errorBits && s.errorFlags == 0)
        return false;
    if (n.mainStatusBit && (s.mainStatusFlags & n.mainStatusBit) == 0)
        return false;
    // MODE_DFU alone suffices, while MODE_SERIAL_BOOTLOADER also needs the serial boot link to be
    // communicating.
    if (n.bootLoaderInContact && !(s.mode == MODE_DFU || (s.mode == MODE_SERIAL_BOOTLOADER && s.serialBootState == LINK_COMMUNICATING)))
        return false;
    if (n.documentActive && !s.documentActive)
        return false;
    if (n.cycleTestRunning && *n.cycleTestRunning != s.cycleTestRunning)
        return false;
    return true;
}

// Every combination of the values the rules distinguish, and one beyond each.
std::vector<CommandState> States()
{
    std::vector<CommandState> out;
    // The loops give 2·2·5·7·5·2·2·3·4 = 33,600 states: test state 3 is named by no row, and mode
    // and layout run one past the values the rows use.
    for (bool identified : {false, true})
        for (bool service : {false, true})
            for (int layout = 0; layout <= 4; ++layout)
                for (int test : {0, 3, 4, 6, 8, 9, 10})
                    for (int mode = 0; mode <= 4; ++mode)
                        for (int boot : {LINK_OPEN, LINK_COMMUNICATING})
                            for (uint16_t errors : {0, 0x20})
                                for (uint16_t flags : {0, 1 << 8, 1 << 10})
                                    for (int documents = 0; documents < 4; ++documents) {
                                        CommandState s;
                                        s.identified = identified;
                                        s.serviceAccess = service;
                                        s.layout = layout;
                                        s.testState = test;
                                        s.mode = mode;
                                        s.serialBootState = boot;
                                        s.errorFlags = errors;
                                        s.mainStatusFlags = flags;
                                        // The two low bits of documents give all four pairs of
                                        // documentActive and cycleTestRunning; 3 sets both.
                                        s.documentActive = documents & 1;
                                        s.cycleTestRunning = documents & 2;
                                        out.push_back(s);
                                    }
    return out;
}

} // namespace

class CommandRulesTest : public QObject {
    Q_OBJECT
private slots:
    void MatrixHoldsForEveryCommandAndState()
    {
        CCommandTable table;
        // The same registration the frame's areas use fills the table.
        RegisterAreaCommands(table);
        std::set<int> covered;
        const auto states = States();
        for (const Need& need : Matrix())
            for (int id : need.ids) {
                covered.insert(id);
                for (const CommandState& s : states)
                    if (table.Enabled(id, s) != Expected(need, s))
                        QFAIL(qPrintable(QString("command %1 layout %2 test %3 mode %4 identified %5 service %6")
                                             .arg(id).arg(s.layout).arg(s.testState).arg(s.mode).arg(s.identified).arg(s.serviceAccess)));
            }
        // Every other command of the frame is always enabled.
        for (int id : table.Ids())
            if (!covered.count(id))
                for (const CommandState& s : states)
                    QVERIFY2(table.Enabled(id, s), qPrintable(QString::number(id)));
    }

    void ChecksFollowTheBoardAndThePanes()
    {
        CCommandTable table;
        RegisterAreaCommands(table);
        CommandState s;
        // A default CommandState sets no status bit, so the LCD test screen is unchecked until bit
        // 8 is set.
        QVERIFY(!table.Checked(ID_BUTTON_LCD_TEST_SCREEN, s));
        s.mainStatusFlags = 1u << 8;
        QVERIFY(table.Checked(ID_BUTTON_LCD_TEST_SCREEN, s));
        s.statusPaneVisible = true;
        QVERIFY(table.Checked(ID_VIEW_DEVICE_STATUS, s));
        QVERIFY(!table.Checked(ID_VIEW_INPUTS_OUTPUTS, s));
        // The chosen look is checked and the other look is not.
        s.applicationLook = ID_VIEW_APPLOOK_DARK;
        QVERIFY(table.Checked(ID_VIEW_APPLOOK_DARK, s));
        QVERIFY(!table.Checked(ID_VIEW_APPLOOK_VS_2008, s));
    }

    // The actions carry the rule; a command without its dialog in this version stays disabled
    // whatever the board's state and says why.
    void ActionsFollowTheRuleAndSayWhenUnavailable()
    {
        CCommandTable table;
        RegisterAreaCommands(table);
        const auto states = States();
        // Every 97th state, 347 samples of the 33,600, keeps the action checks short while
        // spanning the whole range of combinations.
        for (std::size_t i = 0; i < states.size(); i += 97) {
            table.Update(states[i]);
            for (int id : table.Ids()) {
                const CommandInfo* info = table.Info(id);
                QCOMPARE(table.Action(id)->data().toInt(), id);
                // An action is enabled only when its command is available and its rule allows the
                // state.
                QCOMPARE(table.Action(id)->isEnabled(), info->Available() && table.Enabled(id, states[i]));
            }
        }
        int unavailable = 0;
        for (int id : table.Ids())
            if (!table.Info(id)->Available()) {
                ++unavailable;
                QVERIFY(table.Action(id)->toolTip().contains(CCommandTable::kNotAvailable));
            } else {
                // Available commands get a tooltip that begins with the bold title in a paragraph
                // that keeps its line breaks.
                QVERIFY(table.Action(id)->toolTip().startsWith("<p style='white-space:pre'><b>"));
            }
        // The table must hold at least one unavailable command, and reset password must be
        // available.
        QVERIFY(unavailable > 0);
        QVERIFY(table.Info(ID_BUTTON_RESET_PASSWORD)->Available());
    }
};

OLVANE_GUI_TEST_MAIN(CommandRulesTest)
#include "CommandRulesTest.moc"
