/*
 * Gives every pane a background filled with the window colour, plus the read-only fields that the
 * panes write through SetText.
 */
#include "panes/gui/PaneDialogEx.h"

#include <QFormLayout>
#include <QLineEdit>

CPaneDialogEx::CPaneDialogEx(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

bool CPaneDialogEx::SetText(QLineEdit* field, const QString& text)
{
    // An unchanged text leaves the field untouched, so a refresh does not rewrite it; the return
    // value tells the caller whether anything changed.
    if (field->text() == text)
        return false;
    field->setText(text);
    // Moving the cursor back to 0 keeps the start of a text longer than the field in view.
    field->setCursorPosition(0);
    return true;
}

bool CPaneDialogEx::SetText(QLineEdit* field, std::string_view text)
{
    return SetText(field, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QLineEdit* CPaneDialogEx::MakeField(const QString& name)
{
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    // Leaves room for about ten average characters.
    field->setMinimumWidth(fontMetrics().averageCharWidth() * 10);
    return field;
}

QLineEdit* CPaneDialogEx::AddField(QFormLayout* form, const QString& label, const QString& name)
{
    QLineEdit* field = MakeField(name);
    // Spacing and margins belong to the form and are set again on every call; repeating them for
    // later rows changes nothing.
    form->setVerticalSpacing(kRowSpacing);
    form->setContentsMargins(0, 0, 0, 0); // the group frame around the form keeps its own margins
    form->addRow(label, field);
    return field;
}
