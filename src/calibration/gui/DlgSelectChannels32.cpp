/*
 * Builds a grid with one check box per flag of the caller's span. Each box is labelled from the
 * main board's channel name and starts from its flag. All and None change only the boxes. accept
 * is the only place the boxes are copied back into the span, so Cancel leaves the caller's flags
 * as they were.
 */
#include "calibration/gui/DlgSelectChannels32.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "protocol/ChannelNames.h"
#include "protocol/Records.h"

CDlgSelectChannels32::CDlgSelectChannels32(std::span<bool> selection, QWidget* parent)
    : QDialog(parent), m_selection(selection), m_all(new QPushButton(tr("All"), this)),
      m_none(new QPushButton(tr("None"), this))
{
    setWindowTitle(tr("Select Calibration Channels"));
    m_all->setObjectName("all");
    m_none->setObjectName("none");
    auto* grid = new QGridLayout;
    // Fills columns top to bottom, with row i % 4 and column i / 4; index 5 goes to row 1, column
    // 1, and index 31 to row 3, column 7.
    for (std::size_t i = 0; i < m_selection.size(); ++i) {
        const QString name = QString::fromStdString(ChannelName(DEVICE_TYPE_MAIN, static_cast<int>(i)));
        auto* box = new QCheckBox(tr("Channel %1").arg(name), this);
        // The object name joins "channel" with the board's channel name, as the label does.
        box->setObjectName(QStringLiteral("channel") + name);
        box->setChecked(m_selection[i]);
        grid->addWidget(box, static_cast<int>(i % 4), static_cast<int>(i / 4));
        m_boxes.append(box);
    }
    // setAll is copied into both connections; it captures this, so it acts on m_boxes as they are
    // at click time.
    auto setAll = [this](bool checked) {
        for (QCheckBox* box : m_boxes)
            box->setChecked(checked);
    };
    connect(m_all, &QPushButton::clicked, this, [setAll] { setAll(true); });
    connect(m_none, &QPushButton::clicked, this, [setAll] { setAll(false); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Added with ActionRole, All and None do not emit accepted or rejected, so the dialog stays
    // open.
    buttons->addButton(m_all, QDialogButtonBox::ActionRole);
    buttons->addButton(m_none, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectChannels32::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgSelectChannels32::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

void CDlgSelectChannels32::accept()
{
    // m_boxes was filled from this same span, one box per index, so both have the same length and
    // order.
    for (std::size_t i = 0; i < m_selection.size(); ++i)
        m_selection[i] = m_boxes[static_cast<qsizetype>(i)]->isChecked();
    QDialog::accept();
}
