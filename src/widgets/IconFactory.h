#pragma once
// The program's icons, drawn as vector art so they stay sharp at every screen scale and need no
// icon theme on the machine.
class QIcon;

enum class IconId {
    NewTest, Open, Save, StartCycleTest, StopCycleTest, Manual, About, Exit,
    DeviceInfo, SetClock, Reboot, Hang, PowerDown, LowPower, ClearErrors, ResetAlarms,
    Configure, Hardware, ChannelSettings, Reinitialize, ResetPassword,
    Calibration, ChannelSelection, FreshAir, GasAdjust, Input420, Output420,
    Leds, McuPins, Relays, Peripherals, Memory, CardSlots, TouchScreen, Modbus, SdCard, UsbDrive,
    Ethernet, LelCurrent, TestScreen, SaveLogs, ModbusView,
    BootLoaderStart, FirmwareStart, FirmwareUpgrade, FirmwareErase, FirmwareVerify, DeviceMap, SerialNumber,
    StatusPane, InputsOutputsPane, LogPane, ResetLayout, CaptionBar, WindowManager, Look,
    Copy, Clear, Hide,
    // connection images
    NoDevice, ConnectingDevice, CommunicatingDevice, ConnectingBootLoader, CommunicatingBootLoader,
    CommunicationLost,
};

class CIconFactory {
public:
    static QIcon Icon(IconId id);
};
