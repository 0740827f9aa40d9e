#pragma once
// The form views of the cycle-test documents, one per board kind, each shown in an MDI child
// window: the test duration in days, hours and minutes, and for a relay card the relay change
// rate and order. A view fills its controls from its document and reads them back (each an
// integer, checked with the standard text) before the document is saved, closed or its
// test started; the Start command of the ribbon is the active view's. Right click or the
// context-menu key anywhere in a view opens the edit menu of its edit boxes.
#include <QWidget>
#include <functional>

#include "hwtest/CycleTestStart.h"
#include "hwtest/OlvaneDoc.h"

class CCycleTest;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QVBoxLayout;

class COlvaneView : public QWidget {
    Q_OBJECT
public:
    // Shows a message to the user (a message box in the program; tests answer it).
    using ShowMessage = std::function<void(const QString&)>;

    COlvaneDoc& Document() const { return m_doc; }

    // Shows the document's values in the controls.
    virtual void ShowDocument();
    // Reads the controls back into the document, which is modified when a value changed. A
    // value that is not an integer stops it: the message is shown, its control focused and
    // selected, and the document left as it was.
    bool UpdateDocument(const ShowMessage& showMessage);
    // Start: reads the values back, checks them with the start rules (showing the refusal and
    // focusing its control) and starts the test unless one runs already. True when it started.
    bool StartCycleTest(CCycleTest& test, const ShowMessage& showMessage);

    QLineEdit* DaysEdit() const { return m_days; }
    QLineEdit* HoursEdit() const { return m_hours; }
    QLineEdit* MinutesEdit() const { return m_minutes; }

protected:
    COlvaneView(COlvaneDoc& doc, QWidget* parent);
    // Cut, Copy, Paste and Select All on the view's focused edit box, enabled as the edit box's
    // own menu would enable them.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void AddGroup(QWidget* group);
    // The values of the controls a kind adds (relay rate and order) into `settings`.
    virtual void ReadExtraValues(CYCLE_TEST_SETTINGS&) const {}
    // The control of a field the start rules refused.
    virtual QWidget* FieldControl(CycleTestField field) const;

private:
    void Focus(QWidget* control);
    // The edit box the menu acts on: the view's one that has, or last had, the focus.
    QLineEdit* FocusedEdit() const;

    COlvaneDoc& m_doc;
    QVBoxLayout* m_column;
    QLineEdit* m_days;
    QLineEdit* m_hours;
    QLineEdit* m_minutes;
};

// The views of the kinds that keep the duration only.
class COlvaneMainView final : public COlvaneView {
    Q_OBJECT
public:
    COlvaneMainView(COlvaneDoc& doc, QWidget* parent = nullptr) : COlvaneView(doc, parent) {}
};

class COlvaneSensorView final : public COlvaneView {
    Q_OBJECT
public:
    COlvaneSensorView(COlvaneDoc& doc, QWidget* parent = nullptr) : COlvaneView(doc, parent) {}
};

class COlvaneWirelessView final : public COlvaneView {
    Q_OBJECT
public:
    COlvaneWirelessView(COlvaneDoc& doc, QWidget* parent = nullptr) : COlvaneView(doc, parent) {}
};

// The relay card's view adds "Relay Test": the change rate and the order the relays change in.
// Its "Relays To Change" check boxes stay hidden: every relay takes part, and the file keeps no
// choice of relays.
class COlvaneRelayView final : public COlvaneView {
    Q_OBJECT
public:
    explicit COlvaneRelayView(COlvaneDoc& doc, QWidget* parent = nullptr);

    void ShowDocument() override;
    QComboBox* ChangeRateCombo() const { return m_changeRate; }
    QComboBox* RelayOrderCombo() const { return m_relayOrder; }
    QGroupBox* RelaysToChange() const { return m_relaysToChange; }

protected:
    void ReadExtraValues(CYCLE_TEST_SETTINGS& settings) const override;
    QWidget* FieldControl(CycleTestField field) const override;

private:
    QComboBox* m_changeRate;
    QComboBox* m_relayOrder;
    QGroupBox* m_relaysToChange;
};

// The view of a document's kind.
COlvaneView* MakeOlvaneView(COlvaneDoc& doc, QWidget* parent = nullptr);
