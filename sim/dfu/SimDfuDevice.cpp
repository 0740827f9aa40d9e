/*
 * Models a DfuSe boot loader behind IDfuTransport: Open and Close gate the connection,
 * GetDescriptor builds USB descriptors from the memory map strings, and ClassRequest drives the
 * DFU state machine. A download block is only stored by Download; the next DFU_GETSTATUS runs it
 * through Execute, starts a busy period, and reports that period as the poll time-out. The result
 * status is held back until a later poll comes after the deadline. All state sits behind one
 * mutex, so the fault setters and inspectors can run from another thread while a host is served.
 */
#include "sim/dfu/SimDfuDevice.h"

#include <algorithm>

namespace {

// One interface string per alternate setting, in order; AddMemory appends more, and each is served
// as string descriptor kFirstMapString + its index.
constexpr const char* kMapStrings[] = {
    "@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg",
    "@Option Bytes  /0x1FFFC000/01*016 e",
    "@OTP Memory /0x1FFF7800/01*512 e,01*016 e",
    "@Device Feature/0xFFFF0000/01*004 e",
};
// String indices 0 to 3 are the language list, manufacturer, product and serial number, so the map
// strings start after them.
constexpr uint8_t kFirstMapString = 4;

// Builds a USB string descriptor with each ASCII char widened to a little-endian 16-bit unit, so
// "SIM" gives {8, 3, 'S', 0, 'I', 0, 'M', 0}.
std::vector<uint8_t> StringDescriptor(const std::string& text)
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(2 + 2 * text.size()), 3};
    for (char c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// Reads a little-endian 32-bit value from the first four bytes of `p`; the caller must supply at
// least four.
uint32_t U32(std::span<const uint8_t> p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

CSimDfuDevice::CSimDfuDevice(SimDfuTiming timing, uint16_t transferSize)
    : m_timing(timing), m_transferSize(transferSize), m_flash(kFlashSize, 0xFF),
      m_mapStrings(std::begin(kMapStrings), std::end(kMapStrings))
{
    // Lays out the sectors that the first map string announces, 4 of 16 KiB, 1 of 64 KiB and 7 of
    // 128 KiB, back to back from kFlashStart. That is 1024 KiB in total, which matches kFlashSize,
    // so every flash byte belongs to exactly one sector.
    uint32_t address = kFlashStart;
    for (uint32_t size : {16u, 16u, 16u, 16u, 64u, 128u, 128u, 128u, 128u, 128u, 128u, 128u}) {
        m_sectors.push_back({address, size * 1024, false});
        address += size * 1024;
    }
}

// ---- faults and inspection ----

void CSimDfuDevice::AddMemory(std::string interfaceString)
{
    std::lock_guard lock(m_mutex);
    m_mapStrings.push_back(std::move(interfaceString));
}

void CSimDfuDevice::UnplugAfter(uint32_t requests)
{
    std::lock_guard lock(m_mutex);
    // Zero unplugs at once; otherwise ClassRequest counts the optional down and serves `requests`
    // more calls before unplugging.
    m_unplugged = requests == 0;
    m_requestsBeforeUnplug = requests;
}

void CSimDfuDevice::Replug()
{
    std::lock_guard lock(m_mutex);
    m_unplugged = false;
    // Clearing the countdown stops a pending unplug from firing again after the replug.
    m_requestsBeforeUnplug.reset();
}

void CSimDfuDevice::SetWriteProtected(uint32_t sectorAddress, bool isProtected)
{
    std::lock_guard lock(m_mutex);
    // Only a sector whose start equals the address is changed; an address inside a sector, or
    // outside the flash, changes nothing.
    for (Sector& s : m_sectors)
        if (s.start == sectorAddress)
            s.isProtected = isProtected;
}

void CSimDfuDevice::SetStuckBusy(bool stuck)
{
    std::lock_guard lock(m_mutex);
    m_stuckBusy = stuck;
}

void CSimDfuDevice::SetIgnoreClearStatus(bool ignore)
{
    std::lock_guard lock(m_mutex);
    m_ignoreClearStatus = ignore;
}

void CSimDfuDevice::FailStatusPolls(uint32_t polls)
{
    std::lock_guard lock(m_mutex);
    m_failingStatusPolls = polls;
}

void CSimDfuDevice::LeaveInAlternateSetting(uint8_t alternateSetting)
{
    std::lock_guard lock(m_mutex);
    m_alternate = alternateSetting;
}

std::vector<uint8_t> CSimDfuDevice::ReadFlash(uint32_t address, std::size_t length) const
{
    std::lock_guard lock(m_mutex);
    // Any range that reaches outside the flash gives an empty vector rather than a partial read.
    if (!InFlash(address, length))
        return {};
    const auto from = m_flash.begin() + (address - kFlashStart);
    return {from, from + static_cast<std::ptrdiff_t>(length)};
}

void CSimDfuDevice::LoadFlash(uint32_t address, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    // Bytes are copied as they are, with no bit clearing as in Execute, so a test can preload any
    // contents; out-of-range loads are ignored.
    if (InFlash(address, bytes.size()))
        std::copy(bytes.begin(), bytes.end(), m_flash.begin() + (address - kFlashStart));
}

std::vector<uint32_t> CSimDfuDevice::SectorErases() const
{
    std::lock_guard lock(m_mutex);
    return m_sectorErases;
}

uint32_t CSimDfuDevice::MassErases() const
{
    std::lock_guard lock(m_mutex);
    return m_massErases;
}

std::vector<CSimDfuDevice::Write> CSimDfuDevice::Writes() const
{
    std::lock_guard lock(m_mutex);
    return m_writes;
}

uint32_t CSimDfuDevice::EarlyPolls() const
{
    std::lock_guard lock(m_mutex);
    return m_earlyPolls;
}

uint32_t CSimDfuDevice::RequestsWhileBusy() const
{
    std::lock_guard lock(m_mutex);
    return m_requestsWhileBusy;
}

bool CSimDfuDevice::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

uint8_t CSimDfuDevice::AlternateSetting() const
{
    std::lock_guard lock(m_mutex);
    return m_alternate;
}

uint32_t CSimDfuDevice::AlternateSelections() const
{
    std::lock_guard lock(m_mutex);
    return m_alternateSelections;
}

std::string CSimDfuDevice::LastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

const CSimDfuDevice::Sector* CSimDfuDevice::SectorAt(uint32_t address) const
{
    // The subtraction is done only after address >= start, so `address - s.start < s.size` cannot
    // wrap; addresses in no sector give nullptr.
    for (const Sector& s : m_sectors)
        if (address >= s.start && address - s.start < s.size)
            return &s;
    return nullptr;
}

bool CSimDfuDevice::InFlash(uint32_t address, std::size_t length) const
{
    // Sums in 64 bits so that address + length cannot wrap past 4 GiB; a zero length right at the
    // end of the flash still counts as inside.
    return address >= kFlashStart && uint64_t{address} - kFlashStart + length <= kFlashSize;
}

// ---- the transport ----

bool CSimDfuDevice::Open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // Unplugging also blocks reopening until Replug.
    if (path != kPath || m_unplugged) {
        m_lastError = path + ": No such device";
        return false;
    }
    // Opening after a reset finds the boot loader freshly started, in its default setting;
    // otherwise the interface keeps the alternate setting the last host chose.
    if (m_detached)
        m_alternate = 0;
    m_open = true;
    m_detached = false;
    // Each open begins a fresh session in dfuIDLE with status OK, whatever error the previous host
    // left.
    m_state = DFU_STATE_IDLE;
    m_status = DFU_STATUS_OK;
    return true;
}

void CSimDfuDevice::Close()
{
    std::lock_guard lock(m_mutex);
    m_open = false;
}

int CSimDfuDevice::GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out)
{
    std::lock_guard lock(m_mutex);
    if (!m_open || m_unplugged || m_detached) {
        m_lastError = "No such device";
        return -1;
    }
    std::vector<uint8_t> descriptor;
    switch (type) {
    case 1:
        // Device descriptor with the fixed vendor and product IDs.
        descriptor = {18,
                      1,
                      0x00,
                      0x02,
                      0,
                      0,
                      0,
                      64,
                      kVendorId & 0xFF,
                      kVendorId >> 8,
                      kProductId & 0xFF,
                      kProductId >> 8,
                      0x00,
                      0x22,
                      1,
                      2,
                      3,
                      1};
        break;
    case 2: {
        if (index != 0)
            return -1;
        const auto alternates = static_cast<uint8_t>(m_mapStrings.size());
        // Configuration header, one interface descriptor per alternate setting, and the DFU
        // functional descriptor; with the four built-in map strings, 9 + 36 + 9 = 54 bytes.
        const uint16_t total = 9 + 9 * alternates + 9;
        descriptor = {9, 2, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8), 1, 1, 0, 0xC0, 50};
        for (uint8_t alt = 0; alt < alternates; ++alt)
            descriptor.insert(descriptor.end(), {9, 4, 0, alt, 0, 0xFE, 0x01, 0x02,
                                                 static_cast<uint8_t>(kFirstMapString + alt)});
        // The functional descriptor carries m_transferSize, split little-endian, which is the most
        // bytes Download and Upload accept.
        descriptor.insert(descriptor.end(), {9, 0x21, 0x0B, 0xFF, 0x00, static_cast<uint8_t>(m_transferSize),
                                             static_cast<uint8_t>(m_transferSize >> 8), 0x1A, 0x01});
        break;
    }
    case 3:
        // Index 0 lists the languages; every other index answers only for language 0x0409.
        if (index == 0)
            descriptor = {4, 3, 0x09, 0x04};
        else if (language != 0x0409)
            return -1;
        else if (index == 1)
            descriptor = StringDescriptor("Simulated controller");
        else if (index == 2)
            descriptor = StringDescriptor("DFU boot loader");
        else if (index == 3)
            descriptor = StringDescriptor("SIM000000001");
        else if (index >= kFirstMapString && index < kFirstMapString + m_mapStrings.size())
            descriptor = StringDescriptor(m_mapStrings[index - kFirstMapString]);
        else
            return -1;
        break;
    default:
        return -1;
    }
    // A buffer shorter than the descriptor gets the first bytes only, and the count returned is
    // what was copied, not the full length.
    const std::size_t n = std::min(out.size(), descriptor.size());
    std::copy_n(descriptor.begin(), n, out.begin());
    return static_cast<int>(n);
}

bool CSimDfuDevice::SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting)
{
    std::lock_guard lock(m_mutex);
    if (!m_open || m_unplugged || m_detached) {
        m_lastError = "No such device";
        return false;
    }
    // Counted before validation, so refused selections also show in AlternateSelections.
    ++m_alternateSelections;
    // Valid settings run from 0 to one less than the number of map strings, so AddMemory widens
    // the range.
    if (interfaceNumber != 0 || alternateSetting >= m_mapStrings.size()) {
        m_lastError = "no such alternate setting";
        return false;
    }
    m_alternate = alternateSetting;
    return true;
}

// Puts the machine in dfuERROR with errSTALLEDPKT and returns -1, so callers can return its result
// directly; only DFU_CLRSTATUS from dfuERROR leaves that state.
int CSimDfuDevice::Stall(const char* why)
{
    m_state = DFU_STATE_ERROR;
    m_status = DFU_STATUS_ERR_STALLEDPKT;
    m_lastError = why;
    return -1;
}

int CSimDfuDevice::ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                                std::span<uint8_t> data)
{
    std::lock_guard lock(m_mutex);
    // The countdown runs before any other check, so rejected requests use it up too; with 2 left,
    // two more requests are served and the third finds the device gone.
    if (m_requestsBeforeUnplug && (*m_requestsBeforeUnplug)-- == 0)
        m_unplugged = true;
    if (!m_open || m_unplugged || m_detached) {
        m_lastError = "No such device";
        return -1;
    }
    if (interfaceNumber != 0)
        return Stall("no such interface");
    // In dfuDNBUSY only DFU_GETSTATUS is accepted; anything else stalls and is counted.
    if (m_state == DFU_STATE_DNBUSY && request != DFU_GETSTATUS) {
        // The host was told to wait; a real boot loader is not listening while it programs.
        ++m_requestsWhileBusy;
        return Stall("request while busy");
    }
    switch (request) {
    case DFU_DNLOAD:
        return deviceToHost ? Stall("direction") : Download(value, data);
    case DFU_UPLOAD:
        return deviceToHost ? Upload(value, data) : Stall("direction");
    case DFU_GETSTATUS:
        // A failing poll times out without touching the state or status, and it is checked before
        // direction and length.
        if (m_failingStatusPolls > 0) {
            --m_failingStatusPolls;
            m_lastError = "Operation timed out";
            return -1;
        }
        return deviceToHost && data.size() == 6 ? GetStatus(data) : Stall("GETSTATUS length");
    case DFU_CLRSTATUS:
        if (deviceToHost || !data.empty())
            return Stall("CLRSTATUS");
        if (m_ignoreClearStatus)
            return 0;
        // Outside dfuERROR the boot loader treats the request as an error of its own.
        if (m_state == DFU_STATE_ERROR) {
            m_state = DFU_STATE_IDLE;
            m_status = DFU_STATUS_OK;
        } else {
            m_state = DFU_STATE_ERROR;
            m_status = DFU_STATUS_ERR_UNKNOWN;
        }
        return 0;
    case DFU_GETSTATE:
        if (!deviceToHost || data.size() != 1)
            return Stall("GETSTATE");
        data[0] = m_state;
        return 1;
    // The status is left as it was; dfuERROR is not among the accepted states, so an abort there
    // stalls.
    case DFU_ABORT:
        if (m_state != DFU_STATE_IDLE && m_state != DFU_STATE_DNLOAD_IDLE &&
            m_state != DFU_STATE_UPLOAD_IDLE && m_state != DFU_STATE_DNLOAD_SYNC)
            return Stall("ABORT");
        m_state = DFU_STATE_IDLE;
        return 0;
    default:
        return Stall("unknown request");
    }
}

int CSimDfuDevice::Download(uint16_t block, std::span<const uint8_t> data)
{
    // Downloads are accepted only in dfuIDLE or dfuDNLOAD-IDLE; in any other state the request
    // stalls.
    if (m_state != DFU_STATE_IDLE && m_state != DFU_STATE_DNLOAD_IDLE)
        return Stall("DNLOAD in this state");
    if (data.size() > m_transferSize)
        return Stall("DNLOAD longer than the transfer size");
    // A zero-length download starts manifestation, and only after at least one block, in
    // dfuDNLOAD-IDLE.
    if (data.empty()) {
        if (m_state != DFU_STATE_DNLOAD_IDLE)
            return Stall("manifestation without download");
        m_state = DFU_STATE_MANIFEST_SYNC;
        return 0;
    }
    // Nothing is executed yet; the block runs on the next DFU_GETSTATUS, which sees
    // dfuDNLOAD-SYNC.
    m_pendingBlock = block;
    m_pendingData.assign(data.begin(), data.end());
    m_state = DFU_STATE_DNLOAD_SYNC;
    return static_cast<int>(data.size());
}

uint8_t CSimDfuDevice::Execute(uint32_t& busyMs)
{
    // Never empty here, because Download turns an empty block into manifestation, so d[0] can be
    // read.
    const std::vector<uint8_t>& d = m_pendingData;
    // Outside alternate setting 0 every command and data block gives errTARGET, with no busy time.
    if (m_alternate != 0)
        return DFU_STATUS_ERR_TARGET;
    if (m_pendingBlock == kDfuseCommandBlock) {
        if (d[0] == DFUSE_CMD_SET_ADDRESS && d.size() == 5) {
            // busyMs is set before the address check, so a refused address still keeps the device
            // busy; the command byte is followed by a little-endian address.
            busyMs = m_timing.setAddressMs;
            const uint32_t address = U32(std::span(d).subspan(1));
            if (!InFlash(address, 1))
                return DFU_STATUS_ERR_TARGET;
            m_addressPointer = address;
            return DFU_STATUS_OK;
        }
        if (d[0] == DFUSE_CMD_ERASE && d.size() == 1) {
            busyMs = m_timing.massEraseMs;
            // One protected sector fails the whole mass erase with nothing erased.
            if (std::any_of(m_sectors.begin(), m_sectors.end(),
                            [](const Sector& s) { return s.isProtected; }))
                return DFU_STATUS_ERR_ERASE;
            ++m_massErases;
            std::fill(m_flash.begin(), m_flash.end(), 0xFF);
            return DFU_STATUS_OK;
        }
        if (d[0] == DFUSE_CMD_ERASE && d.size() == 5) {
            const Sector* sector = SectorAt(U32(std::span(d).subspan(1)));
            // The address must be a sector's exact start; one inside a sector gives errTARGET with
            // no busy time.
            if (!sector || sector->start != U32(std::span(d).subspan(1)))
                return DFU_STATUS_ERR_TARGET;
            // Busy time grows with the sector size: a 128 KiB sector with the default 1 ms per KiB
            // keeps the device busy 128 ms.
            busyMs = m_timing.eraseMsPerKiB * (sector->size / 1024);
            if (sector->isProtected)
                return DFU_STATUS_ERR_ERASE;
            m_sectorErases.push_back(sector->start);
            std::fill_n(m_flash.begin() + (sector->start - kFlashStart), sector->size, 0xFF);
            return DFU_STATUS_OK;
        }
        // Any other opcode or length is refused as a stalled packet, which sends the state to
        // dfuERROR after the busy poll.
        return DFU_STATUS_ERR_STALLEDPKT;
    }
    if (m_pendingBlock == 1)
        return DFU_STATUS_ERR_STALLEDPKT;
    busyMs = m_timing.writeMs;
    // A data block's address is the address pointer plus (block - kDfuseFirstDataBlock) full
    // transfers, so with 2048-byte transfers the block after the first lands 2048 bytes past the
    // pointer. It is computed in 64 bits so a far block cannot wrap.
    const uint64_t address =
        m_addressPointer + static_cast<uint64_t>(m_pendingBlock - kDfuseFirstDataBlock) * m_transferSize;
    if (address > UINT32_MAX || !InFlash(static_cast<uint32_t>(address), d.size()))
        return DFU_STATUS_ERR_ADDRESS;
    // Every byte's sector is checked before any is written, so a block touching a protected sector
    // changes nothing.
    for (uint64_t a = address; a < address + d.size(); a += 1) {
        const Sector* sector = SectorAt(static_cast<uint32_t>(a));
        if (!sector || sector->isProtected)
            return DFU_STATUS_ERR_WRITE;
    }
    // Recorded before programming, so blocks that fail verification also appear in Writes.
    m_writes.push_back({static_cast<uint32_t>(address), static_cast<uint32_t>(d.size())});
    // Flash programming only clears bits; a block written over old contents reads back wrong.
    bool programmed = true;
    for (std::size_t i = 0; i < d.size(); ++i) {
        uint8_t& cell = m_flash[address - kFlashStart + i];
        // Example: a cell holding 0x0F written with 0xF0 becomes 0x00, which does not match, so
        // the block reports errVERIFY; every byte is still ANDed in.
        cell &= d[i];
        programmed = programmed && cell == d[i];
    }
    return programmed ? DFU_STATUS_OK : DFU_STATUS_ERR_VERIFY;
}

int CSimDfuDevice::GetStatus(std::span<uint8_t> data)
{
    const auto now = Clock::now();
    uint32_t pollMs = 0;
    switch (m_state) {
    case DFU_STATE_DNLOAD_SYNC:
        // The result is held in m_statusAfterBusy; this reply still carries the old status,
        // together with the busy time as the poll time-out.
        m_statusAfterBusy = Execute(pollMs);
        m_state = DFU_STATE_DNBUSY;
        m_busyUntil = now + std::chrono::milliseconds(pollMs);
        break;
    case DFU_STATE_DNBUSY:
        // An early poll, or any poll while stuck, reports the time left rounded up to whole
        // milliseconds; when stuck, that is at least 5 ms, so the host keeps waiting.
        if (m_stuckBusy || now < m_busyUntil) {
            if (now < m_busyUntil)
                ++m_earlyPolls;
            pollMs = static_cast<uint32_t>(
                std::chrono::ceil<std::chrono::milliseconds>(std::max(m_busyUntil - now, Clock::duration{}))
                    .count());
            pollMs = std::max<uint32_t>(pollMs, m_stuckBusy ? 5 : 0);
            break;
        }
        // Only a poll at or after the deadline releases the held status and ends in dfuDNLOAD-IDLE
        // or dfuERROR.
        m_status = m_statusAfterBusy;
        m_state = m_status == DFU_STATUS_OK ? DFU_STATE_DNLOAD_IDLE : DFU_STATE_ERROR;
        break;
    case DFU_STATE_MANIFEST_SYNC:
        // The boot loader starts the application and leaves the bus.
        m_state = DFU_STATE_MANIFEST;
        // Detached, every later request fails as "No such device" until Open, and that reopen
        // resets the alternate setting to 0.
        m_detached = true;
        break;
    default:
        break;
    }
    data[0] = m_status;
    // The poll time-out goes out as three little-endian bytes, so values above 24 bits lose their
    // top byte.
    data[1] = static_cast<uint8_t>(pollMs);
    data[2] = static_cast<uint8_t>(pollMs >> 8);
    data[3] = static_cast<uint8_t>(pollMs >> 16);
    data[4] = m_state;
    data[5] = 0;
    return 6;
}

int CSimDfuDevice::Upload(uint16_t block, std::span<uint8_t> data)
{
    if (m_state != DFU_STATE_IDLE && m_state != DFU_STATE_UPLOAD_IDLE)
        return Stall("UPLOAD in this state");
    if (data.size() > m_transferSize)
        return Stall("UPLOAD longer than the transfer size");
    if (block == kDfuseCommandBlock) {
        // The command block lists the three DfuSe commands the device supports, cut to the host's
        // buffer.
        const uint8_t commands[] = {DFUSE_CMD_GET_COMMANDS, DFUSE_CMD_SET_ADDRESS, DFUSE_CMD_ERASE};
        const std::size_t n = std::min(data.size(), std::size(commands));
        std::copy_n(commands, n, data.begin());
        m_state = DFU_STATE_UPLOAD_IDLE;
        return static_cast<int>(n);
    }
    if (block < kDfuseFirstDataBlock)
        return Stall("UPLOAD of block 1");
    if (m_alternate != 0) {
        // Stall sets errSTALLEDPKT, and that is then replaced by the more specific errTARGET, here
        // and for the address check below.
        Stall("UPLOAD from a memory without the flash's addresses");
        m_status = DFU_STATUS_ERR_TARGET;
        return -1;
    }
    const uint64_t address =
        m_addressPointer + static_cast<uint64_t>(block - kDfuseFirstDataBlock) * m_transferSize;
    // The full requested length must lie inside the flash; no short upload is given at its end.
    if (address > UINT32_MAX || !InFlash(static_cast<uint32_t>(address), data.size())) {
        Stall("UPLOAD outside the flash");
        m_status = DFU_STATUS_ERR_ADDRESS;
        return -1;
    }
    std::copy_n(m_flash.begin() + static_cast<std::ptrdiff_t>(address - kFlashStart), data.size(),
                data.begin());
    m_state = DFU_STATE_UPLOAD_IDLE;
    return static_cast<int>(data.size());
}
