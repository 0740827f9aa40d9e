/*
 * Builds the "Sensor PCB Configuration" form in four columns, each value an edit sized from a
 * five-digit sample, and keeps the two filters' read-only duration edits in step with their length
 * and samples edits. The base class confirms with Apply and refills after Defaults. Durations are
 * recomputed whenever either edit's text changes and again after the base class shows a record,
 * through ShowDuration.
 */
#include "config/gui/DlgDeviceConfigurationSensor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "base/DataExchange.h"

namespace {

// Identifiers shared by the constructor and ShowRecord; the durations name read-only edits found
// by object name, not controls made through NewEdit.
constexpr int kReadingLength = 1647, kReadingSamples = 1649, kReadingDuration = 1655;
constexpr int kLelLength = 1650, kLelSamples = 1652, kLelDuration = 1654;

} // namespace

CDlgDeviceConfigurationSensor::CDlgDeviceConfigurationSensor(CDevice& device, const QString& dataFolder,
                                                             QWidget* parent)
    : CDlgBoardConfiguration(device, ConfigFileKind::SensorConfiguration, Confirm::Apply, DefaultsEnd::Refill, dataFolder,
                       parent)
{
    setWindowTitle(tr("Sensor PCB Configuration"));
    const char* wide = "00000";

    // The noise tolerance and trend limit of each head and of the LEL current sense.
    auto [noise, noiseGrid] = NewGroup("ADC Noise Tolerance");
    auto [trend, trendGrid] = NewGroup("ADC Trend Limit");
    const char* heads[] = {"4-20 Head:", "PreAmp Head:", "Oxygen Head:", "RWGB Head:"};
    for (int i = 0; i < 4; ++i) {
        AddRow(noiseGrid, i, heads[i], NewEdit(1636 + i, wide));
        AddRow(trendGrid, i, heads[i], NewEdit(1641 + i, wide));
    }
    AddRow(noiseGrid, 4, "LEL Current Sense:", NewEdit(1646, wide));
    AddRow(trendGrid, 4, "LEL Current Sense:", NewEdit(1653, wide));

    // The two filters; their durations are shown, never taken.
    const auto filter = [&](const char* title, int length, int stable, int samples, int duration) {
        auto [box, grid] = NewGroup(title);
        AddRow(grid, 0, "Length:", NewEdit(length, wide), "samples");
        AddRow(grid, 1, "Stable Minimum:", NewEdit(stable, wide), "seconds");
        AddRow(grid, 2, "Samples:", NewEdit(samples, wide), "per sec");
        // The duration edit is made here rather than by NewEdit, named after its identifier so
        // ShowDuration can find it, and kept read-only and out of the tab order.
        auto* shown = new QLineEdit(box);
        shown->setObjectName(QString::number(duration));
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
        // Sized to the five-digit sample plus 16 pixels of margin.
        shown->setFixedWidth(shown->fontMetrics().horizontalAdvance(QString::fromLatin1(wide)) + 16);
        AddRow(grid, 3, "Duration:", shown, "seconds");
        for (int control : {length, samples})
            connect(static_cast<QLineEdit*>(Control(control)), &QLineEdit::textChanged, this,
                    [this, length, samples, duration] { ShowDuration(length, samples, duration); });
        return box;
    };
    QGroupBox* reading =
        filter("Sensor Reading ADC Filter", kReadingLength, 1648, kReadingSamples, kReadingDuration);
    QGroupBox* lel = filter("LEL Current Sense ADC Filter", kLelLength, 1651, kLelSamples, kLelDuration);

    auto [offset, offsetGrid] = NewGroup("LEL O2 Offset");
    AddRow(offsetGrid, 0, "Oxygen:", NewEdit(1668, wide));
    AddRow(offsetGrid, 1, "RWGB:", NewEdit(1669, wide));

    // Minimum, default and maximum ADC of each head, one column each.
    const char* kinds[] = {"PreAmp:", "Oxygen:", "RWGB:"};
    // Each head's row takes consecutive identifiers from the three bases: for fresh air, Oxygen is
    // 1674, 1661 and 1683.
    const auto limits = [&](const char* title, int minimum, int defaults, int maximum) {
        auto [box, grid] = NewGroup(title);
        grid->addWidget(new QLabel(tr("ADC Minimum"), box), 0, 1);
        grid->addWidget(new QLabel(tr("ADC Default"), box), 0, 2);
        grid->addWidget(new QLabel(tr("ADC Maximum"), box), 0, 3);
        for (int i = 0; i < 3; ++i) {
            grid->addWidget(new QLabel(tr(kinds[i]), box), 1 + i, 0);
            grid->addWidget(NewEdit(minimum + i, wide), 1 + i, 1);
            grid->addWidget(NewEdit(defaults + i, wide), 1 + i, 2);
            grid->addWidget(NewEdit(maximum + i, wide), 1 + i, 3);
        }
        return box;
    };
    QGroupBox* freshAir = limits("Calibration Fresh Air Parameters", 1673, 1660, 1682);
    QGroupBox* gas = limits("Calibration Calibrated Gas 100% Parameters", 1685, 1664, 1688);

    auto [missing, missingGrid] = NewGroup("Sensor Missing Parameters");
    missingGrid->addWidget(new QLabel(tr("ADC Minimum"), missing), 0, 1);
    missingGrid->addWidget(new QLabel(tr("ADC Maximum"), missing), 0, 2);
    const char* missingKinds[] = {"PreAmp:", "Oxygen:", "RWGB:", "4-20:"};
    // The minimum and maximum identifiers are not in runs that line up, so each row is listed; the
    // 4-20 row uses 1702 and 1703.
    const int missingMinimum[] = {1694, 1695, 1696, 1702};
    const int missingMaximum[] = {1691, 1692, 1693, 1703};
    for (int i = 0; i < 4; ++i) {
        missingGrid->addWidget(new QLabel(tr(missingKinds[i]), missing), 1 + i, 0);
        missingGrid->addWidget(NewEdit(missingMinimum[i], wide), 1 + i, 1);
        missingGrid->addWidget(NewEdit(missingMaximum[i], wide), 1 + i, 2);
    }

    auto [calibration, calibrationGrid] = NewGroup("Calibration Parameters");
    calibrationGrid->addWidget(new QLabel(tr("Minimum ADC Spread"), calibration), 0, 0, 1, 3);
    const int spread[] = {1700, 1705, 1707};
    for (int i = 0; i < 3; ++i)
        AddRow(calibrationGrid, 1 + i, kinds[i], NewEdit(spread[i], wide));
    AddRow(calibrationGrid, 4, "Warm Up:", NewEdit(1670, wide), "seconds");
    AddRow(calibrationGrid, 5, "Zero Follower:", NewEdit(1671, wide), "minutes");
    AddRow(calibrationGrid, 6, "Zero Correction:", NewEdit(1672, wide), "minutes");

    auto* first = new QVBoxLayout;
    first->addWidget(noise);
    first->addWidget(trend);
    first->addStretch(1);
    auto* second = new QVBoxLayout;
    second->addWidget(reading);
    second->addWidget(lel);
    second->addWidget(offset);
    second->addStretch(1);
    auto* third = new QVBoxLayout;
    third->addWidget(freshAir);
    third->addWidget(gas);
    third->addWidget(missing);
    third->addStretch(1);
    auto* fourth = new QVBoxLayout;
    fourth->addWidget(calibration);
    fourth->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(first);
    columns->addLayout(second);
    columns->addLayout(third);
    columns->addLayout(fourth);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(NewButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Finish();
}

void CDlgDeviceConfigurationSensor::ShowRecord(std::span<const uint8_t> record)
{
    // The base fills the edits from the record first; both durations are then worked out again
    // from those values.
    CDlgBoardConfiguration::ShowRecord(record);
    ShowDuration(kReadingLength, kReadingSamples, kReadingDuration);
    ShowDuration(kLelLength, kLelSamples, kLelDuration);
}

void CDlgDeviceConfigurationSensor::ShowDuration(int length, int samples, int duration)
{
    // Reads an edit's text as an integer, with an empty optional for text that does not parse.
    const auto number = [this](int control) {
        return DdxScanInteger(static_cast<QLineEdit*>(Control(control))->text().toStdString());
    };
    const std::optional<int64_t> n = number(length);
    const std::optional<int64_t> perSecond = number(samples);
    auto* shown = findChild<QLineEdit*>(QString::number(duration));
    // Leaves everything as it is if the duration edit cannot be found by that name.
    if (!shown)
        return;
    // Length must lie in 0 to 65535 and samples per second in 1 to 65535; empty text, "0" samples
    // per second or 70000 samples each clear the duration, and the casts below stay within int
    // range.
    if (!n || !perSecond || *n < 0 || *n > 65535 || *perSecond <= 0 || *perSecond > 65535) {
        shown->clear();
        return;
    }
    shown->setText(QString::number(FilterDurationSeconds(static_cast<int>(*n), static_cast<int>(*perSecond))));
}
