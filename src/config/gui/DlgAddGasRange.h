#pragma once
// CDlgAddGasRange, "Add Custom Gas Range": a head type, a gas and a unit picked or typed, a
// range and its display format. "Add" runs the custom gas rules' checks in order (a gas or
// unit the tables do not know is offered for creation) and hands back the new entry; the
// caller appends it.
#include <QDialog>
#include <optional>

#include "config/CustomGasRules.h"
#include "widgets/DlgPrompts.h"

class QComboBox;
class QLineEdit;

class CDlgAddGasRange final : public QDialog {
    Q_OBJECT
public:
    CDlgAddGasRange(CGasTables& tables, QWidget* parent = nullptr);
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    // The entry "Add" accepted.
    const std::optional<GAS_RANGE>& Entry() const { return m_entry; }

public slots:
    void accept() override;

private:
    void OnTypeChosen(int head);
    void OnRangeEdited(const QString& text);

    CGasTables& m_tables;
    DlgPrompts m_prompts;
    QComboBox* m_type;
    QComboBox* m_gas;
    QComboBox* m_unit;
    QLineEdit* m_range;
    QComboBox* m_format;
    std::optional<int32_t> m_rangeValue;
    std::optional<GAS_RANGE> m_entry;
};
