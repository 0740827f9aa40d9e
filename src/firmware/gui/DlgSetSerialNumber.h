#pragma once
// CDlgSetSerialNumber, "Set Serial Number": the PCB serial number record just read from the
// main board, and for a board that has none, the serial number and manufacture date to write.
// The dialog only builds the record; the DFU process writes it once the dialog has ended OK.
#include <QDialog>

#include "firmware/PcbSerialNumber.h"
#include "widgets/DlgPrompts.h"

class QDateEdit;
class QLineEdit;

class CDlgSetSerialNumber final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxSerialLength = 16;

    // `blank`: the record read back has no serial number; `record` is shown only when it has one.
    CDlgSetSerialNumber(bool blank, const PCB_SERIAL_NUMBER& record, QWidget* parent = nullptr);

    // The message boxes; a plain message box when empty.
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    // The record to write, valid after the dialog ended with OK.
    const PCB_SERIAL_NUMBER& Record() const { return m_record; }

    QLineEdit* SerialEdit() const { return m_serial; }
    QDateEdit* DateEdit() const { return m_date; }

public slots:
    void accept() override;

private:
    void Show(const QString& text);

    bool m_blank;
    PCB_SERIAL_NUMBER m_record{};
    DlgPrompts m_prompts;
    QLineEdit* m_serial;
    QDateEdit* m_date;
};
