#pragma once
// "Add Custom Gas" and "Add Custom Unit": one name typed, checked on OK by the custom gas
// rules (config/CustomGasRules.h); the caller appends it to the custom tables.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "widgets/DlgPrompts.h"

class CGasTables;
class QLineEdit;

class CDlgAddCustomName : public QDialog {
    Q_OBJECT
public:
    // The name as typed, 8-bit, once OK has passed the check.
    const std::string& Name() const { return m_name; }
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }

public slots:
    void accept() override;

protected:
    using Check = std::function<std::optional<std::string>(const CGasTables&, std::string_view)>;
    CDlgAddCustomName(const CGasTables& tables, const QString& title, const QString& label, int maxLength, Check check,
                      QWidget* parent);

private:
    const CGasTables& m_tables;
    Check m_check;
    DlgPrompts m_prompts;
    QLineEdit* m_edit;
    std::string m_name;
};

class CDlgAddCustomGas final : public CDlgAddCustomName {
    Q_OBJECT
public:
    explicit CDlgAddCustomGas(const CGasTables& tables, QWidget* parent = nullptr);
};

class CDlgAddCustomUnit final : public CDlgAddCustomName {
    Q_OBJECT
public:
    explicit CDlgAddCustomUnit(const CGasTables& tables, QWidget* parent = nullptr);
};
