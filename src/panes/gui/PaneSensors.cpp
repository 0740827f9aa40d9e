/*
 * Shows four sensor channels side by side, one tile each, with label, state, ADC, reading, four
 * quality fields, PWM and output. OnConnected marks the pane connected, takes the page from the
 * page source to recaption the tiles, then refreshes. UpdateValues fills each tile from its
 * channel's status, settings and calibration, and colours the quality fields only while connected.
 * On a main board the channels come from the diagnostics record, which is requested again after
 * each refresh; on a sensor card they come from the sensor status, and ClearValues empties every
 * tile and drops the colours.
 */
#include "panes/gui/PaneSensors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

#include "protocol/Device.h"
#include "widgets/GroupBoxColor.h"

CPaneSensors::CPaneSensors(QWidget* parent) : CPaneDialogEx(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    for (int k = 0; k < kTiles; ++k) {
        TileFields& t = m_tiles[static_cast<std::size_t>(k)];
        // Object names number tiles from 0, as "tile0_adc", while captions count from 1.
        const QString prefix = QString("tile%1_").arg(k);
        t.frame = new CGroupBoxColor(QString("Sensor %1").arg(k + 1), this);
        t.frame->setObjectName(QString("tile%1").arg(k));
        auto* form = new QFormLayout(t.frame);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        form->setVerticalSpacing(kRowSpacing);
        form->setContentsMargins(0, 0, 0, 0); // the tile's frame keeps its own margins
        t.label = MakeField(prefix + "label");
        t.state = MakeField(prefix + "state");
        // Label and state each take a whole unlabelled row, with room for about 26 average
        // characters.
        for (QLineEdit* line : {t.label, t.state}) {
            line->setParent(t.frame);
            line->setMinimumWidth(fontMetrics().averageCharWidth() * 26);
            form->addRow(line);
        }
        // AddField makes the field with the pane as parent; like the label and state lines, it is
        // moved to the tile's frame.
        auto add = [&](const QString& label, const char* name) {
            QLineEdit* field = AddField(form, label, prefix + name);
            field->setParent(t.frame);
            return field;
        };
        t.adc = add(tr("ADC:"), "adc");
        t.reading = add(tr("Reading:"), "reading");
        // The quality fields sit in an array indexed by quality kind, so UpdateValues can colour
        // all of them in one loop.
        t.quality[QUALITY_STABLE_ADC] = add(tr("Stable ADC:"), "stableAdc");
        t.quality[QUALITY_NOISE] = add(tr("Noise:"), "noise");
        t.quality[QUALITY_LEL_ADC] = add(tr("LEL ADC:"), "lelAdc");
        t.quality[QUALITY_LEL_NOISE] = add(tr("LEL Noise:"), "lelNoise");
        t.pwm = add(tr("PWM:"), "pwm");
        t.output = add(tr("Output:"), "output");
        row->addWidget(t.frame, 1);
    }
}

void CPaneSensors::OnConnected(CDevice& device)
{
    m_connected = true;
    UpdatePage(device);
    UpdateValues(device);
}

void CPaneSensors::UpdatePage(const CDevice& device)
{
    // Without a page source the page is 0. Pages 0 and 1 both start at channel 0, and page p from
    // 1 on starts at 4p-4, so page 3 shows channels 8 to 11.
    m_page = m_pageSource ? m_pageSource() : 0;
    m_firstChannel = m_page < 1 ? 0 : 4 * m_page - 4;
    // On a main board the tiles are captioned by page and letter, as "Sensor 3A" to "Sensor 3D";
    // otherwise they read "Sensor 1" to "Sensor 4".
    const bool main = device.DeviceType() == DEVICE_TYPE_MAIN;
    static const char kLetters[kTiles] = {'A', 'B', 'C', 'D'};
    for (int k = 0; k < kTiles; ++k)
        m_tiles[static_cast<std::size_t>(k)].frame->SetCaption(
            main ? QString("Sensor %1%2").arg(m_page).arg(QChar(kLetters[k])) : QString("Sensor %1").arg(k + 1));
}

void CPaneSensors::UpdateValues(CDevice& device)
{
    // An unidentified board or a negative page skips the refresh, and the tiles keep what they
    // show.
    if (!device.Identified() || m_page < 0)
        return;
    const bool main = device.DeviceType() == DEVICE_TYPE_MAIN;
    // Only the record for this board type is read: diagnostics points at the main copy and stays
    // null on a sensor card, where sensorStatus is used instead.
    const MAIN_DIAGNOSTICS* diagnostics = nullptr;
    MAIN_DIAGNOSTICS mainDiagnostics;
    SENSOR_STATUS sensorStatus;
    if (main) {
        mainDiagnostics = device.Read(&DeviceImage::mainDiagnostics);
        diagnostics = &mainDiagnostics;
    } else {
        sensorStatus = device.Read(&DeviceImage::sensorStatus);
    }
    for (int k = 0; k < kTiles; ++k) {
        const int channel = m_firstChannel + k;
        // A sensor card has four channels and a main board 32; a tile past them shows nothing.
        const int channels = main ? kMaxChannels : kSensorCardChannels;
        // Tiles past the board's channels are skipped and keep their previous text; on a sensor
        // card, page 2 starts at channel 4, so all four tiles are skipped.
        if (channel >= channels)
            continue;
        const CHANNEL_STATUS status = main ? diagnostics->m_channels[channel] : sensorStatus.m_channels[channel];
        const CHANNEL_SETTINGS settings = device.ReadChannelSettings(channel);
        TileFields& tile = m_tiles[static_cast<std::size_t>(k)];
        FillTile(tile, SensorTileTextsOf(settings, device.ReadChannelCalibration(channel), status, main));
        // While not connected, after ClearValues and before OnConnected, the quality fields get no
        // colour, so a refresh shows their texts plain.
        for (int f = 0; f < kQualityFields; ++f)
            Colour(tile.quality[static_cast<std::size_t>(f)],
                   m_connected ? QualityColour(static_cast<QualityField>(f), settings, status.m_quality) : std::nullopt);
    }
    // The diagnostics carry the channels; asking now keeps them fresh for the next refresh.
    if (main)
        device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

void CPaneSensors::FillTile(TileFields& t, const SensorTileTexts& x)
{
    SetText(t.label, x.label);
    SetText(t.state, x.state);
    SetText(t.adc, x.adc);
    SetText(t.reading, x.reading);
    SetText(t.quality[QUALITY_STABLE_ADC], x.stableAdc);
    SetText(t.quality[QUALITY_NOISE], x.noise);
    SetText(t.quality[QUALITY_LEL_ADC], x.lelAdc);
    SetText(t.quality[QUALITY_LEL_NOISE], x.lelNoise);
    SetText(t.pwm, x.pwm);
    SetText(t.output, x.output);
}

void CPaneSensors::Colour(QLineEdit* field, std::optional<Rgb> colour)
{
    // The level colour fills the field; its text stays dark so it reads on every level.
    QPalette palette = this->palette();
    // Without a colour the field takes the pane's own palette back, which removes an earlier level
    // colour.
    if (colour) {
        palette.setColor(QPalette::Base, QColor(colour->r, colour->g, colour->b));
        palette.setColor(QPalette::Text, Qt::black);
    }
    // The palette is set only when the base or text colour differs, so an unchanged field is not
    // repainted on each refresh.
    if (field->palette().color(QPalette::Base) != palette.color(QPalette::Base) ||
        field->palette().color(QPalette::Text) != palette.color(QPalette::Text))
        field->setPalette(palette);
}

void CPaneSensors::ClearValues()
{
    // Without contact nothing in the tiles is live: they empty and lose their colours.
    m_connected = false;
    // Default texts go through the same FillTile as live ones, so only fields whose text differs
    // are rewritten.
    for (TileFields& t : m_tiles) {
        FillTile(t, SensorTileTexts{});
        for (QLineEdit* field : t.quality)
            Colour(field, std::nullopt);
    }
}
