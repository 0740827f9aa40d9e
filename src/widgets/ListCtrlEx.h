#pragma once
// CListCtrlEx: the report list of the calibration and test dialogs. One row per channel with a
// check in its first column (unless made uncheckable), full-row selection and grid lines, every column centred and as wide as the
// dialog's layout asks, scaled with the font. Whether a row is unavailable is the question the
// list asks its owner (the system's WM_LIST_NOTIFY, wParam = row): such a row is drawn in the
// disabled colours and refuses clicks and selection. The list never changes a check itself: a
// click on an available row is reported, and the owner decides.
#include <QList>
#include <QString>
#include <QTableWidget>
#include <functional>
#include <string_view>

class CListCtrlEx final : public QTableWidget {
    Q_OBJECT
public:
    struct Column {
        QString title;
        int width; // in pixels at the dialog font the layout was made for
    };

    explicit CListCtrlEx(QWidget* parent = nullptr);

    void SetColumns(const QList<Column>& columns);
    // Rows made after this carry no check in their first column (a list that only shows values).
    void SetCheckable(bool checkable) { m_checkable = checkable; }
    // Empty rows; every row asks the question again.
    void SetRows(int rows);
    // The owner's answer to "is this row unavailable?".
    void SetRowUnavailable(std::function<bool(int row)> unavailable);
    // Asks the question for every row again and draws the rows by the answers.
    void UpdateAvailability();
    bool RowUnavailable(int row) const { return m_unavailable && m_unavailable(row); }

    void SetText(int row, int column, const QString& text);
    QString Text(int row, int column) const;
    void SetChecked(int row, bool checked);
    bool Checked(int row) const;

    // A width of the layout in pixels, scaled with the font (by its average character or its
    // digits, whichever grew more).
    int Scaled(int width) const;
    // A system text for a button: its "\r\n" line breaks become Qt's "\n".
    static QString ButtonText(std::string_view text);

signals:
    // A click on a row that is available.
    void RowClicked(int row);

private:
    std::function<bool(int)> m_unavailable;
    bool m_checkable = true;
};
