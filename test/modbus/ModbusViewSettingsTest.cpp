// What the view opens: its two settings keys, the port kept by its stable name, and the link
// built from the board's own slave settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include "base/IniFile.h"
#include "modbus/ModbusMonitor.h"
#include "modbus/ModbusSettings.h"

namespace {

namespace fs = std::filesystem;

// Creates a fresh, uniquely named folder under the system temp folder for one test and deletes it
// with all its contents when the test ends, so no test sees another's settings file.
struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // mkdtemp replaces the trailing six X characters in place, so it needs the writable buffer
        // of this string rather than a temporary.
        std::string name = (fs::temp_directory_path() / "olvane-modbus-settings-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() { fs::remove_all(path); }
};

} // namespace

// Reading a file that does not exist gives the defaults, and writing changes only the two Modbus
// keys, leaving other keys and comment lines as they were.
TEST(ModbusViewSettings, KeysRoundTripAndKeepTheRestOfTheFile)
{
    TempFolder folder;
    const std::string path = (folder.path / "QelOlvane.ini").string();
    // No file yet: RS-485 and no port.
    MODBUS_VIEW_SETTINGS settings = ReadModbusViewSettings(path);
    EXPECT_EQ(settings.m_kind, MODBUS_LINK_RS485);
    EXPECT_EQ(settings.m_port, "");

    // This file already holds an unrelated key and a comment line, with CRLF line endings, so the
    // write below has to merge into the existing text and not replace it.
    std::ofstream(path) << "[Global]\r\nDeviceType=3\r\n; kept\r\n";
    // A false result means success here, as with CIniFile::Load further down.
    ASSERT_FALSE(WriteModbusViewSettings(path, {MODBUS_LINK_TCP, "/dev/serial/by-id/usb-Adapter-if00-port0"}));
    settings = ReadModbusViewSettings(path);
    EXPECT_EQ(settings.m_kind, MODBUS_LINK_TCP);
    EXPECT_EQ(settings.m_port, "/dev/serial/by-id/usb-Adapter-if00-port0");
    // The file is read back with the generic INI reader to check the raw text: TCP is stored as
    // "1", and DeviceType=3 and the comment line survive.
    CIniFile ini;
    ASSERT_FALSE(ini.Load(path));
    EXPECT_EQ(ini.Integer("Global", "DeviceType"), 3u);
    EXPECT_EQ(ini.String("Global", "ModbusSerialOrEthernet"), "1");
    EXPECT_NE(ini.Text().find("; kept"), std::string::npos);

    // Any nonzero connection type is TCP, as the key has always been read.
    std::ofstream(path) << "[Global]\r\nModbusSerialOrEthernet=2\r\nModbusPort=4\r\n";
    // The value 2 reads as TCP, and the port comes back as the stored text "4", not converted to a
    // number.
    settings = ReadModbusViewSettings(path);
    EXPECT_EQ(settings.m_kind, MODBUS_LINK_TCP);
    EXPECT_EQ(settings.m_port, "4");
}

// A by-id folder is built whose links point back into the temp folder through relative targets,
// including one dangling link.
TEST(ModbusViewSettings, StablePortNameFollowsTheByIdLink)
{
    TempFolder folder;
    const fs::path byId = folder.path / "by-id";
    fs::create_directory(byId);
    // Each port must exist as a file so that the link targets resolve; one byte is enough.
    std::ofstream(folder.path / "ttyUSB0").put('x');
    std::ofstream(folder.path / "ttyUSB1").put('x');
    // The relative target resolves against the link's own folder, so it names folder/ttyUSB0.
    fs::create_symlink("../ttyUSB0", byId / "usb-Maker_RS485_Adapter_A1-if00-port0");
    // This link points at nothing and must be passed over without an error.
    fs::create_symlink("../missing", byId / "usb-Gone-if00-port0");

    EXPECT_EQ(ModbusStablePortName((folder.path / "ttyUSB0").string(), byId.string()),
              (byId / "usb-Maker_RS485_Adapter_A1-if00-port0").string());
    // A port without a link, and a machine without the folder, keep the node.
    EXPECT_EQ(ModbusStablePortName((folder.path / "ttyUSB1").string(), byId.string()), (folder.path / "ttyUSB1").string());
    EXPECT_EQ(ModbusStablePortName((folder.path / "ttyUSB0").string(), (folder.path / "none").string()),
              (folder.path / "ttyUSB0").string());
    // A node that does not exist is returned unchanged.
    EXPECT_EQ(ModbusStablePortName("/dev/pts/no-such", byId.string()), "/dev/pts/no-such");
}

// The link settings combine the view's stored kind and port with the board's slave settings.
TEST(ModbusViewSettings, LinkFromTheBoardsSlaveSettings)
{
    // Value-initialised, so every configuration field not set below is zero.
    MAIN_CONFIGURATION configuration{};
    configuration.m_slaveModBusID = 7;
    // Code 1 gives 14400 baud and odd parity, as the expectations below show.
    configuration.m_slaveModBusBaudRate = 1;
    configuration.m_slaveModBusParity = 1;
    MODBUS_LINK_CONFIG config = ModbusViewLinkConfig({MODBUS_LINK_RS485, "/dev/ttyUSB3"}, configuration, nullptr);
    EXPECT_EQ(config.m_kind, MODBUS_LINK_RS485);
    EXPECT_EQ(config.m_serial.m_device, "/dev/ttyUSB3");
    EXPECT_EQ(config.m_serial.m_baud, 14400u);
    EXPECT_EQ(config.m_serial.m_parity, SerialParity::Odd);
    EXPECT_EQ(config.m_slaveAddress, 7);

    // A TCP link with an empty port uses kModbusTcpPort.
    config = ModbusViewLinkConfig({MODBUS_LINK_TCP, ""}, configuration, nullptr);
    EXPECT_EQ(config.m_kind, MODBUS_LINK_TCP);
    EXPECT_EQ(config.m_port, kModbusTcpPort);
}
