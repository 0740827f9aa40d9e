/*
 * Fills the ribbon and its application menu from fixed tables of command ids, taking each
 * command's QAction from the command table. The menu list uses 0 as a separator. Tabs() is a tree
 * of tabs, groups and items, and each item's size picks a large button, a small button, or a
 * captioned combo box. LayOutRibbon walks both tables in order. It also records the indices of the
 * setup and calibrate tabs and the combo box of each control row, for the frame to wire.
 */
#include "app/RibbonLayout.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <string_view>
#include <vector>

#include "app/RibbonBar.h"
#include "app/RibbonGroup.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

// Large and Small map to AddLarge and AddSmall; Control builds a combo box under a caption.
enum class Size { Large, Small, Control };
constexpr Size L = Size::Large;
constexpr Size S = Size::Small;

struct Item {
    int id;
    Size size;
    // Read only for Control items.
    const char* caption = nullptr; // a control's label
};
struct Group {
    const char* title;
    std::vector<Item> items;
};
struct Tab {
    const char* title;
    std::vector<Group> groups;
};

// Any 0 in kApplicationMenu becomes a separator, not a command.
constexpr int kSeparator = 0;
constexpr const char* kSetup = "Setup";
constexpr const char* kCalibrate = "Calibrate";

// The recent-file entries are the four consecutive ids from ID_FILE_MRU_FILE1.
const int kApplicationMenu[] = {ID_FILE_NEW_MAIN_TEST, ID_FILE_NEW_RELAY_TEST, ID_FILE_NEW_SENSOR_TEST, ID_FILE_OPEN,
                                ID_FILE_SAVE, ID_FILE_SAVE_AS, kSeparator, ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE1 + 1,
                                ID_FILE_MRU_FILE1 + 2, ID_FILE_MRU_FILE1 + 3, kSeparator, ID_BUTTON_MANUAL, ID_APP_ABOUT,
                                kSeparator, ID_APP_EXIT};

// clang-format off
const std::vector<Tab>& Tabs()
{
    // A function-local static, built on the first call and shared by later calls.
    static const std::vector<Tab> tabs = {
        {"Home", {
            {"Device", {{ID_BUTTON_DEVICE_INFO, L}, {ID_BUTTON_SET_DATE_TIME, L}}},
            {"Board", {{ID_BUTTON_REBOOT, L}, {ID_BUTTON_HANG_DEVICE, S}, {ID_BUTTON_POWER_DOWN, S}, {ID_BUTTON_SET_LOW_POWER, S}}},
            {"Alarms", {{ID_BUTTON_CLEAR_ERRORS, L}, {ID_BUTTON_RESET_ALARMS, L}}},
            {"Cycle Tests", {{ID_FILE_NEW_MAIN_TEST, S}, {ID_FILE_NEW_RELAY_TEST, S}, {ID_FILE_NEW_SENSOR_TEST, S}, {ID_FILE_OPEN, S},
                             {ID_BUTTON_START_DUTY_CYCLE_TEST, S}, {ID_BUTTON_STOP_DUTY_CYCLE_TEST, S}}},
            {"Help", {{ID_BUTTON_MANUAL, L}, {ID_APP_ABOUT, L}}},
        }},
        {kSetup, {
            {"Configuration", {{ID_BUTTON_CONFIGURE, L}, {ID_BUTTON_HARDWARE_SETTINGS, L}, {ID_BUTTON_CHANNEL_SETTINGS, L}}},
            {"Setup Mode", {{ID_COMBO_RELAYS_DEACT, Size::Control, "Relays Deact:"}}},
            {"Factory", {{ID_BUTTON_REINITIALIZE, L}, {ID_BUTTON_RESET_PASSWORD, L}}},
        }},
        {kCalibrate, {
            {"Channels", {{ID_BUTTON_CALIBRATE_CHANNEL_SELECTION, L}, {ID_BUTTON_SENSOR_CALIBRATE, L}}},
            {"Gas", {{ID_BUTTON_CALIBRATE_FRESH_AIR, L}, {ID_BUTTON_CALIBRATE_GAS, L}}},
            {"4-20 mA", {{ID_BUTTON_CALIBRATE_420_INPUT, L}, {ID_BUTTON_CALIBRATE_420_OUTPUT, L}}},
        }},
        {"Test", {
            {"Outputs", {{ID_SET_LEDS, S}, {ID_SET_RELAYS, S}, {ID_BUTTON_TEST_MCU_PINS, S}}},
            {"Board", {{ID_BUTTON_TEST_PERIPHERALS, L}, {ID_BUTTON_TEST_MEMORY, S}, {ID_BUTTON_TEST_CARD_SLOTS, S}, {ID_BUTTON_LEL_CURRENT, S}}},
            {"Communication", {{ID_VIEW_MODBUS_OUTPUT, L}, {ID_BUTTON_TEST_MODBUS, S}, {ID_ETHERNET_TEST, S}}},
            {"Storage", {{ID_BUTTON_TEST_SDCARD, S}, {ID_BUTTON_TEST_USB_FLASH_DRIVE, S}, {ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE, S}}},
            {"Display", {{ID_BUTTON_CALIBRATE_TOUCH_SCREEN, S}, {ID_BUTTON_LCD_TEST_SCREEN, S}}},
        }},
        {"Firmware", {
            {"Boot Loader", {{ID_BUTTON_BOOTLOADER_START, L}, {ID_BUTTON_FIRMWARE_START, L}}},
            {"Firmware", {{ID_BUTTON_FIRMWARE_DOWNLOAD, L}, {ID_BUTTON_FIRMWARE_READ, L}, {ID_BUTTON_FIRMWARE_ERASE, L}}},
            {"PCB", {{ID_BUTTON_DFU_DEVICE_MAP, L}, {ID_BUTTON_SET_SERIAL_NUMBER, L}}},
        }},
        {"View", {
            {"Panes", {{ID_VIEW_DEVICE_STATUS, S}, {ID_VIEW_INPUTS_OUTPUTS, S}, {ID_VIEW_LOG, S}, {ID_COMBO_SENSORS, Size::Control, "Sensors:"}}},
            {"Window", {{ID_BUTTON_WINDOW_RESET_LAYOUT, L}, {ID_VIEW_CAPTION_BAR, S}, {ID_WINDOW_MANAGER, S}}},
            {"Style", {{ID_VIEW_APPLOOK_SYSTEM, S}, {ID_VIEW_APPLOOK_VS_2008, S}, {ID_VIEW_APPLOOK_DARK, S}}},
        }},
    };
    return tabs;
}
// clang-format on

} // namespace

RibbonPlaces LayOutRibbon(CRibbonBar& ribbon, const CCommandTable& commands)
{
    QMenu* menu = ribbon.ApplicationMenu();
    for (int id : kApplicationMenu) {
        if (id == kSeparator)
            menu->addSeparator();
        else
            menu->addAction(commands.Action(id));
    }

    RibbonPlaces places;
    for (const Tab& tab : Tabs()) {
        const int index = ribbon.AddTab(QString::fromUtf8(tab.title));
        // The string_view comparison matches contents, not pointers. A tab title with no match
        // leaves its place at -1.
        if (std::string_view(tab.title) == kSetup)
            places.setupTab = index;
        else if (std::string_view(tab.title) == kCalibrate)
            places.calibrateTab = index;
        for (const Group& group : tab.groups) {
            CRibbonGroup* g = ribbon.AddGroup(index, QString::fromUtf8(group.title));
            for (const Item& item : group.items) {
                // For a Control item the action supplies only the combo box's tooltip; the combo
                // box is not bound to the action.
                QAction* action = commands.Action(item.id);
                switch (item.size) {
                case Size::Large: g->AddLarge(action); break;
                case Size::Small: g->AddSmall(action); break;
                case Size::Control: {
                    // Created without a parent; AddControl reparents it into the group.
                    auto* combo = new QComboBox;
                    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
                    combo->setToolTip(action->toolTip());
                    g->AddControl(QString::fromUtf8(item.caption), combo);
                    // Keyed by command id, for the frame to fill and connect.
                    places.controls.insert(item.id, combo);
                    break;
                }
                }
            }
        }
    }
    return places;
}
