#include "hwtest/gui/ChildFrame.h"

#include <QCloseEvent>

#include "hwtest/gui/CycleTestDocuments.h"
#include "hwtest/gui/OlvaneView.h"

CChildFrame::CChildFrame(std::unique_ptr<COlvaneDoc> doc, CCycleTestDocuments& documents)
    : m_doc(std::move(doc)), m_documents(documents), m_view(MakeOlvaneView(*m_doc))
{
    setObjectName(QStringLiteral("cycleTestWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(m_view);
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
