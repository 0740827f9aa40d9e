#pragma once
// Where every command sits: the application menu, the ribbon's tabs, their groups and the size
// of each button. The commands themselves (texts, icons, rules, handlers) are the areas' rows in
// the command table; this file only places them.
#include <QHash>

class CCommandTable;
class CRibbonBar;
class QComboBox;

// What the frame wires after the layout: the tabs whose choice asks the board for setup or
// calibrate mode, and the combo boxes of the control rows by command id.
struct RibbonPlaces {
    int setupTab = -1;
    int calibrateTab = -1;
    QHash<int, QComboBox*> controls;
};

RibbonPlaces LayOutRibbon(CRibbonBar& ribbon, const CCommandTable& commands);
