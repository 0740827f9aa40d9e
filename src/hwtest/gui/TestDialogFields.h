#pragma once
// Controls the test dialogs share: a read-only field for what the board reports, and a progress
// bar that follows the board's counts.
#include <QString>
#include <cstdint>

class QGridLayout;
class QLabel;
class QLineEdit;
class QProgressBar;

// A read-only line edit named `name` (the tests find it by that name).
QLineEdit* ReadOnlyField(const QString& name);
// An edit box named `name`.
QLineEdit* EditField(const QString& name);
// A read-only field with its label in `grid`: the label in column 2 x `column`, the field beside it.
QLineEdit* AddGridField(QGridLayout& grid, int row, int column, const QString& label, const QString& name);
// The count beside a progress bar ("progressText"), wide enough for seven digits.
QLabel* ProgressCount();

// Shows `value` of `maximum` on `bar`, changing the range and the value only when they differ
// (a bar set anew restarts its animation). A maximum of 0 shows an empty bar, never Qt's
// endless "busy" bar.
void ShowBoardProgress(QProgressBar& bar, uint32_t value, uint32_t maximum);
