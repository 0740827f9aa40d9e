/*
 * Builds the read-only "Device Memory Map" dialog from its own copy of the DFU memory map. The
 * upper table has one row per memory, in map order. The lower table is refilled by FillSectors
 * from the selected memory whenever the memory selection changes. Both tables come from MakeList
 * with fixed header texts and starting widths, and neither allows editing.
 */
#include "firmware/gui/DlgDfuMapping.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>

namespace {

// Writes one unsigned value through a printf format into a 32-byte buffer; snprintf truncates
// anything longer rather than overrunning it.
QString Format(const char* format, unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

QTableWidget* MakeList(QWidget* parent, const char* name, const std::vector<std::pair<const char*, int>>& columns)
{
    auto* list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    list->setObjectName(name);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        list->setHorizontalHeaderItem(i, new QTableWidgetItem(QString::fromUtf8(columns[i].first)));
        list->setColumnWidth(i, columns[i].second);
    }
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    return list;
}

// Fills the row from column 0 with as many cells as given; the row must already exist through
// setRowCount.
void SetRow(QTableWidget* list, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        list->setItem(row, column, new QTableWidgetItem(cells[column]));
}

} // namespace

// The thresholds are inclusive and the shifts round down: 1024 gives "1024 bytes", 1536 gives "1
// KB" (1536 >> 10), 1048576 gives "1024 KB", and 3145728 gives "3 MB".
QString SectorSizeText(uint32_t size)
{
    if (size <= 1024)
        return Format("%u bytes", size);
    if (size <= 1048576)
        return Format("%u KB", size >> 10);
    return Format("%u MB", size >> 20);
}

CDlgDfuMapping::CDlgDfuMapping(std::vector<DFU_MAP> map, QWidget* parent) : QDialog(parent), m_map(std::move(map))
{
    setObjectName("DlgDfuMapping");
    setWindowTitle(tr("Device Memory Map"));
    m_memories = MakeList(this, "memories", {{"ID", 45}, {"Name", 200}, {"Available Sectors (Click for more info)", 200}});
    m_memories->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sectors = MakeList(this, "sectors",
                         {{"Sector", 45}, {"Start Address", 80}, {"End Address", 80}, {"Size", 60}, {"Readable", 60},
                          {"Writeable", 60}, {"Eraseable", 60}});
    m_sectors->setSelectionMode(QAbstractItemView::SingleSelection);
    // The columns were sized for a smaller font; the texts must never be clipped.
    for (QTableWidget* list : {m_memories, m_sectors})
        for (int column = 0; column < list->columnCount(); ++column)
            list->setColumnWidth(column, std::max(list->columnWidth(column),
                                                  list->horizontalHeader()->sectionSizeHint(column)));

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_memories, 1);
    layout->addWidget(m_sectors, 3);
    layout->addWidget(close);

    m_memories->setRowCount(static_cast<int>(m_map.size()));
    for (int row = 0; row < static_cast<int>(m_map.size()); ++row) {
        const DFU_MAP& memory = m_map[row];
        SetRow(m_memories, row,
               {Format("%u", memory.m_alternateSetting), QString::fromStdString(memory.m_name),
                Format("%u", static_cast<unsigned>(memory.m_sectors.size()))});
    }
    connect(m_memories, &QTableWidget::itemSelectionChanged, this, &CDlgDfuMapping::FillSectors);
    // Selecting row 0 fires itemSelectionChanged, which fills the sectors of the first memory. The
    // explicit FillSectors call after it also leaves the sector table empty when the map is empty.
    if (!m_map.empty())
        m_memories->selectRow(0);
    FillSectors();

    // The dialog is made wide enough for every sector column, after the header hints may have
    // widened them, plus a 60-pixel margin.
    int width = 0;
    for (int column = 0; column < m_sectors->columnCount(); ++column)
        width += m_sectors->columnWidth(column);
    resize(width + 60, 460);
}

void CDlgDfuMapping::FillSectors()
{
    // Clearing first means a deselected memory leaves an empty sector table rather than stale
    // rows.
    m_sectors->setRowCount(0);
    const QList<QTableWidgetItem*> selected = m_memories->selectedItems();
    if (selected.isEmpty())
        return;
    // The selected row indexes m_map directly, which holds because the memory rows were created
    // one per map entry in order.
    const DFU_MAP& memory = m_map[static_cast<std::size_t>(selected.front()->row())];
    m_sectors->setRowCount(static_cast<int>(memory.m_sectors.size()));
    int row = 0;
    for (const DFU_MAP_SECTOR& sector : memory.m_sectors) {
        // The three flag columns test bit 1 for Readable, bit 4 for Writeable and bit 2 for
        // Eraseable, in that column order.
        const auto mark = [&](int bit) { return (sector.m_sectorType & bit) ? QStringLiteral("X") : QString(); };
        // The end address is inclusive: a sector starting at 0x08000000 with size 0x4000 ends at
        // 0x08003FFF.
        SetRow(m_sectors, row++,
               {Format("%u", sector.m_index), Format("0x%08X", sector.m_startAddress),
                Format("0x%08X", sector.m_startAddress + sector.m_sectorSize - 1), SectorSizeText(sector.m_sectorSize),
                mark(1), mark(4), mark(2)});
    }
}
