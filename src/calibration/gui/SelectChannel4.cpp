/*
 * Shows one check box per flag of the caller's span, numbered from 1, and starts each box from its
 * flag. The boxes are copied back into the span only in accept, so Cancel changes nothing.
 */
#include "calibration/gui/SelectChannel4.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CSelectChannel4::CSelectChannel4(std::span<bool> selection, QWidget* parent) : QDialog(parent), m_selection(selection)
{
    setWindowTitle(tr("Select Calibration Channels"));
    auto* layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < m_selection.size(); ++i) {
        // The label and the object name count from 1, so index 0 becomes "Sensor 1" and "sensor1".
        auto* box = new QCheckBox(tr("Sensor %1").arg(i + 1), this);
        box->setObjectName(QStringLiteral("sensor%1").arg(i + 1));
        box->setChecked(m_selection[i]);
        layout->addWidget(box);
        m_boxes.append(box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectChannel4::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectChannel4::reject);
    layout->addWidget(buttons);
}

void CSelectChannel4::accept()
{
    // Relies on the constructor having made exactly one box per flag, in the same order.
    for (std::size_t i = 0; i < m_selection.size(); ++i)
        m_selection[i] = m_boxes[static_cast<qsizetype>(i)]->isChecked();
    QDialog::accept();
}
