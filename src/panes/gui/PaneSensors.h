#pragma once
// CPaneSensors ("Sensors"): four gas channels side by side as tiles: what is connected, its
// state in words, readings and raw values, with the board's quality ratings as colours. On the
// main board the frame's sensor choice picks the card slot whose four channels are shown.
#include <QString>
#include <array>
#include <functional>

#include "panes/gui/PaneDialogEx.h"
#include "panes/SensorTile.h"

class CGroupBoxColor;
class QLineEdit;

class CPaneSensors final : public CPaneDialogEx {
    Q_OBJECT
public:
    static constexpr int kTiles = 4;

    explicit CPaneSensors(QWidget* parent = nullptr);

    // Where the pane reads its page: 0 hidden; a main board's card slot 1..8; 1 on a sensor card.
    void SetPageSource(std::function<int()> page) { m_pageSource = std::move(page); }

    void OnConnected(CDevice& device) override;
    void UpdateValues(CDevice& device) override;
    void ClearValues() override;
    // Takes the page from the frame and captions the tiles for it.
    void UpdatePage(const CDevice& device);

    int FirstChannel() const { return m_firstChannel; }
    CGroupBoxColor* Tile(int k) const { return m_tiles[static_cast<std::size_t>(k)].frame; }

private:
    struct TileFields {
        CGroupBoxColor* frame = nullptr;
        QLineEdit* label = nullptr;
        QLineEdit* state = nullptr;
        QLineEdit* adc = nullptr;
        QLineEdit* reading = nullptr;
        std::array<QLineEdit*, kQualityFields> quality{}; // stable ADC, noise, LEL ADC, LEL noise
        QLineEdit* pwm = nullptr;
        QLineEdit* output = nullptr;
    };

    void FillTile(TileFields& tile, const SensorTileTexts& texts);
    void Colour(QLineEdit* field, std::optional<Rgb> colour);

    std::array<TileFields, kTiles> m_tiles;
    std::function<int()> m_pageSource;
    bool m_connected = false;
    int m_page = 0;
    int m_firstChannel = 0;
};
