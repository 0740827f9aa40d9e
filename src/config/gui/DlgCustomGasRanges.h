#pragma once
// CDlgCustomGasRanges, "Custom Gas Ranges": the custom gas ranges, gases and units, added to
// with the add dialogs and deleted from in one go. It changes the shared tables directly; the
// caller saves the names file on OK or reads it back on Cancel.
#include <QDialog>

#include "widgets/DlgPrompts.h"

class CGasTables;
class QListWidget;

class CDlgCustomGasRanges final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCustomGasRanges(CGasTables& tables, QWidget* parent = nullptr);
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }

private:
    void Refill();
    void OnAddRange();
    void OnAddGas();
    void OnAddUnit();
    void OnDelete();

    CGasTables& m_tables;
    DlgPrompts m_prompts;
    QListWidget* m_ranges;
    QListWidget* m_gases;
    QListWidget* m_units;
};
