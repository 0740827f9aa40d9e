/*
 * Turns a board's identity record into the texts of the device information dialog. Packed dates
 * become "Mon d, yyyy" text, and fixed Windows-1252 fields become one-line UTF-8 with control
 * characters replaced by visible symbols. DeviceInformationTextsOf builds each field with these
 * two helpers or with the shared formatters, and formats the boot and shutdown times in the zone
 * it is given. No state is kept between calls.
 */
#include "panes/DeviceInformationTexts.h"

#include <cstdio>

#include "clock/ClockTexts.h"
#include "config/Cp1252.h"
#include "protocol/DateTime.h"
#include "protocol/RecordText.h"

std::string PackedDateText(uint32_t packed)
{
    // The header gives the layout as year << 16 | month << 8 | day, and DaysInMonth rejects a day
    // past the month's end, such as February 30.
    const PackedDate d = UnpackDate(packed);
    // Years as a four-digit calendar knows them; the board writes 0 for a date never set.
    if (d.year < 100 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month))
        return "Invalid DateTime";
    char text[32];
    // "%2d" pads a one-digit day with a space, so day 5 of March 2024 gives "Mar  5, 2024".
    // snprintf cuts the text at the buffer size.
    std::snprintf(text, sizeof text, "%s %2d, %d", MonthAbbreviation(d.month), d.day, d.year);
    return text;
}

std::string DisplayableBoardText(const char* field, std::size_t size)
{
    // The text is converted to UTF-8 before the scan, so the checks below look at UTF-8 bytes.
    // Every byte of a multi-byte sequence is 0x80 or above, so the first test never matches part
    // of a character.
    const std::string utf8 = Cp1252ToUtf8(FixedText(field, size));
    std::string shown;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 || c == 0x7F) {
            // U+2400 + c, and U+2421 for DEL: the symbol of the control, never the control.
            const unsigned code = c == 0x7F ? 0x2421 : 0x2400 + c;
            // Three-byte UTF-8 for a code point below U+10000. For a tab (0x09) the code is
            // U+2409, which gives the bytes E2 90 89.
            shown += static_cast<char>(0xE0 | (code >> 12));
            shown += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            shown += static_cast<char>(0x80 | (code & 0x3F));
        } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // The five bytes Windows-1252 leaves undefined arrive as C1 controls.
            shown += "\xEF\xBF\xBD"; // U+FFFD
            // In UTF-8 a C1 control is C2 followed by 80..9F. Both bytes become one U+FFFD, so the
            // continuation byte is skipped here.
            ++i;
        } else {
            // All other bytes are copied one at a time, so multi-byte characters pass through
            // whole.
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

DeviceInformationTexts DeviceInformationTextsOf(const DEVICE_IDENTITY& id, const CTimeZone& zone)
{
    DeviceInformationTexts t;
    t.version = FirmwareVersionText(id.m_firmwareVersion);
    t.versionDate = PackedDateText(id.m_firmwareDate);
    t.modelNumber = DisplayableBoardText(id.m_modelNumber, sizeof id.m_modelNumber);
    t.serialNumber = DisplayableBoardText(id.m_serialNumber, sizeof id.m_serialNumber);
    const uint32_t uuid[3] = {id.m_uuid[0], id.m_uuid[1], id.m_uuid[2]};
    t.uuid = UuidText(uuid);
    t.manufactureDate = PackedDateText(id.m_manufactureDate);
    // Both board times use the zone that is passed in. The header names it the board's own zone,
    // not the PC's.
    t.bootTime = FormatBoardTime(id.m_bootTime, zone);
    t.bootMode = ResetCausesText(id.m_resetCauses);
    t.shutdownTime = FormatBoardTime(id.m_shutdownTime, zone);
    t.shutdownMode = std::string(ShutdownModeText(id.m_shutdownMode));
    return t;
}
