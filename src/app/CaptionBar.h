#pragma once
// The bar under the ribbon: the device combo box and the image and text of the connection state.
#include <QWidget>

class CComboBoxDevice;
class QLabel;

class CCaptionBar final : public QWidget {
    Q_OBJECT
public:
    explicit CCaptionBar(QWidget* parent = nullptr);

    CComboBoxDevice* DeviceCombo() const { return m_devices; }
    // The image and text of a connection notification (1 to 8); returns false for a value
    // that has no image.
    bool ShowConnection(int64_t state);
    int64_t ShownConnection() const { return m_shown; }
    QString ConnectionText() const;

    static QString ConnectionStateText(int64_t state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CComboBoxDevice* m_devices;
    QLabel* m_image;
    QLabel* m_text;
    int64_t m_shown = 0;
};
