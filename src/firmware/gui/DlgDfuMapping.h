#pragma once
// CDlgDfuMapping, "Device Memory Map": the memories and sectors the main board's DFU boot
// loader announces, as the DFU device parsed them when it was opened. The memory list above
// names each memory (alternate setting, name, sector count); the sector list below shows the
// sectors of the selected memory with their addresses, sizes and what may be done to them.
// The dialog shows the map of the moment it opens and never changes it.
#include <QDialog>
#include <vector>

#include "firmware/MemoryMap.h"

class QTableWidget;

class CDlgDfuMapping final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgDfuMapping(std::vector<DFU_MAP> map, QWidget* parent = nullptr);

    QTableWidget* Memories() const { return m_memories; }
    QTableWidget* Sectors() const { return m_sectors; }

private:
    void FillSectors();

    std::vector<DFU_MAP> m_map;
    QTableWidget* m_memories;
    QTableWidget* m_sectors;
};

// The "Size" column: "%d bytes" up to 1 KB, "%d KB" up to 1 MB, "%d MB" above, each rounded down.
QString SectorSizeText(uint32_t size);
