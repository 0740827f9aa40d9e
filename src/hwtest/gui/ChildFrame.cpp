/*
 * Wraps one cycle-test document in an MDI subwindow that shows a scrolling form view built from
 * it. The frame deletes itself on close, and a close reaches the base class only once the
 * documents' SaveModified agrees.
 */
#include "hwtest/gui/ChildFrame.h"

#include <QCloseEvent>
#include <QScrollArea>

#include "hwtest/gui/CycleTestDocuments.h"
#include "hwtest/gui/OlvaneView.h"

// m_view is built from *m_doc, which the member order constructs first.
CChildFrame::CChildFrame(std::unique_ptr<COlvaneDoc> doc, CCycleTestDocuments& documents)
    : m_doc(std::move(doc)), m_documents(documents), m_view(MakeOlvaneView(*m_doc))
{
    setObjectName(QStringLiteral("cycleTestWindow"));
    // Deleting the frame on close also destroys the owned document through m_doc.
    setAttribute(Qt::WA_DeleteOnClose);
    // The document area may be narrow beside the panes: the form scrolls rather than clips.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_view);
    setWidget(scroll);
    UpdateTitle();
}

CChildFrame::~CChildFrame() = default;

void CChildFrame::UpdateTitle() { setWindowTitle(QString::fromStdString(m_doc->Title())); }

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (!m_documents.SaveModified(*this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}
