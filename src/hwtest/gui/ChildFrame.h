#pragma once
// CChildFrame: the MDI child window of one cycle-test document. It owns the document and its
// form view; closing it asks whether to save the document's changes first.
#include <QMdiSubWindow>
#include <memory>

#include "hwtest/OlvaneDoc.h"

class CCycleTestDocuments;
class COlvaneView;

class CChildFrame final : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(std::unique_ptr<COlvaneDoc> doc, CCycleTestDocuments& documents);
    ~CChildFrame() override;

    COlvaneDoc& Document() const { return *m_doc; }
    COlvaneView* View() const { return m_view; }
    // The window's caption follows the document's title.
    void UpdateTitle();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<COlvaneDoc> m_doc;
    CCycleTestDocuments& m_documents;
    COlvaneView* m_view;
};
