#pragma once
// CBootLoaderModel: the ROM boot loader of a relay or sensor card as it behaves on its USART,
// byte by byte: synchronisation on 0x7F, commands with their complement, address and count
// frames with XOR checksums, ACK (0x79) or NACK (0x1F) after each step. It keeps the card's
// flash, RAM and option bytes, programs flash only where it is erased and only in whole words,
// and erases with whichever of the two erase commands it was built with.
//
// It never waits for anything and owns no thread: feed it the bytes the PC sent, in order, and
// send back what it returns (CSimulatedBootLoader does that on a pseudo-terminal).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A fault struck into the exchanges, one-shot: after `skip` matching occasions it strikes
// `count` times and is then spent.
struct BootLoaderFault {
    enum class Kind {
        Nack,        // answer the stage with NACK (and abort the command)
        Silence,     // swallow the stage and answer nothing
        CorruptRead, // Read Memory hands out `address`'s byte with its bits inverted
    };
    Kind kind = Kind::Nack;
    uint8_t command = 0; // Nack, Silence: the command it strikes
    int stage = 0;       // 0 the command bytes, 1 the address frame, 2 the count/data/erase frame
    uint32_t address = 0;
    int skip = 0;
    int count = 1;
};

struct BootLoaderModelOptions {
    uint16_t productId = 0x444;
    uint8_t eraseCommand = 0x44; // 0x43 Erase or 0x44 Extended Erase
    uint8_t version = 0x31;      // boot loader version 3.1
    // Flash size and page size; 0 takes the part's own from the product ID.
    uint32_t flashSize = 0;
    uint32_t pageSize = 0;
};

class CBootLoaderModel {
public:
    static constexpr uint32_t kFlashBase = 0x08000000;
    static constexpr uint32_t kRamBase = 0x20000000;
    static constexpr uint32_t kOptionBytesBase = 0x1FFFF800;
    static constexpr uint32_t kOptionBytesSize = 16;

    explicit CBootLoaderModel(const BootLoaderModelOptions& options = {});

    // Takes one byte from the PC; returns what the boot loader sends back in answer to it
    // (usually nothing, else an ACK, a NACK or a whole reply).
    std::vector<uint8_t> Receive(uint8_t byte);
    // The card's Reset button: back to waiting for the synchronisation byte, memory kept.
    void Reset();
    bool Synchronised() const { return m_state != State::WaitSync; }

    void AddFault(const BootLoaderFault& fault) { m_faults.push_back(fault); }

    const BootLoaderModelOptions& Options() const { return m_options; }
    uint32_t FlashSize() const { return static_cast<uint32_t>(m_flash.size()); }
    uint32_t PageSize() const { return m_pageSize; }
    std::span<const uint8_t> Flash() const { return m_flash; }
    // Loads flash contents directly, as if programmed earlier (tests).
    void LoadFlash(uint32_t address, std::span<const uint8_t> bytes);
    // Every page erased, in order, by either erase command since the last call (tests).
    std::vector<uint32_t> TakeErasedPages();
    // Whole-flash erases since the model was made.
    int MassErases() const { return m_massErases; }

private:
    enum class State { WaitSync, Command, Stage };

    // Bytes the current stage still needs, given what it has: 0 when it is complete.
    std::size_t StageNeeds() const;
    std::vector<uint8_t> RunStage();
    std::vector<uint8_t> Abort(); // NACK and back to waiting for a command
    std::vector<uint8_t> Next(std::vector<uint8_t> reply, int nextStage);
    std::optional<BootLoaderFault::Kind> Strike(uint8_t command, int stage);

    std::vector<uint8_t> GetReply() const;
    std::vector<uint8_t> ReadStage();
    std::vector<uint8_t> WriteStage();
    std::vector<uint8_t> EraseStage();
    // The memory behind [address, address + length), or nullptr when it is not all one region.
    uint8_t* Memory(uint32_t address, std::size_t length, bool* isFlash = nullptr);
    void ErasePage(uint32_t page);

    BootLoaderModelOptions m_options;
    uint32_t m_pageSize = 0;
    std::vector<uint8_t> m_flash;
    std::vector<uint8_t> m_ram;
    std::vector<uint8_t> m_optionBytes;
    std::vector<BootLoaderFault> m_faults;
    std::vector<uint32_t> m_erasedPages;
    int m_massErases = 0;

    State m_state = State::WaitSync;
    uint8_t m_command = 0;
    int m_stage = 0;
    std::vector<uint8_t> m_in; // the bytes of the command or stage in hand
    uint32_t m_address = 0;
};
