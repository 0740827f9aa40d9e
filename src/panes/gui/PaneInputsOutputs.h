#pragma once
// CPaneInputsOutputs: what the three inputs/outputs panes share: groups of pin fields
// ("High"/"Low" of one bit each) and raw ADC count fields, each group rewritten only when its
// word or count moved since it was last shown.
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "panes/gui/PaneDialogEx.h"

class CGroupBoxColor;
class QHBoxLayout;
class QVBoxLayout;
class QLineEdit;

class CPaneInputsOutputs : public CPaneDialogEx {
    Q_OBJECT
protected:
    // Pin labels by bit; empty for a bit that carries nothing.
    using PinLabel = std::string_view (*)(int bit);

    struct PinGroup {
        std::vector<std::pair<int, QLineEdit*>> fields; // bit, field
        int64_t lastShown = -1; // no word equals -1, so the first one is always written
    };
    struct CountField {
        QLineEdit* field = nullptr;
        int64_t lastShown = -1;
    };

    explicit CPaneInputsOutputs(QWidget* parent);

    // A group box in column `column` of the pane; `fieldColumns` label/field pairs a row.
    CGroupBoxColor* AddGroup(const QString& caption, int column);
    // The fields of `bits` in that order, named "<prefix><bit>"; bits without a label are left out.
    PinGroup AddPins(CGroupBoxColor* group, PinLabel label, const std::vector<int>& bits, const QString& prefix,
                     int fieldColumns = 1);
    static std::vector<int> BitRange(int first, int last);
    CountField AddCount(CGroupBoxColor* group, const QString& label, const QString& name, int fieldColumns = 1);

    static void ShowPins(PinGroup& group, uint32_t word);
    static void ShowCount(CountField& count, uint32_t value);
    static void ClearPins(PinGroup& group);
    static void ClearCount(CountField& count);

private:
    QLineEdit* AddLabelled(CGroupBoxColor* group, const QString& label, const QString& name, int fieldColumns);
    QHBoxLayout* m_row;
    std::vector<QVBoxLayout*> m_columns;
};
