/*
 * Manages the cycle-test documents of the MDI area: creating, opening, saving and closing them,
 * keeping a recent-file list in the application's settings, and starting or stopping the cycle
 * test from the active view. Every question to the user goes through m_prompts. Saving first reads
 * the view back into the document with UpdateDocument. Each successful open or save moves the file
 * to the front of the recent list, and ShowRecent mirrors that list onto the recent-file actions.
 */
#include "hwtest/gui/CycleTestDocuments.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QSettings>

#include "hwtest/CycleTest.h"
#include "hwtest/gui/ChildFrame.h"
#include "hwtest/gui/OlvaneView.h"
#include "widgets/CommandId.h"

namespace {

constexpr const char* kRecentGroup = "Recent File List";

// Each call opens the same settings store, so RecentFiles and StoreRecent see each other's values.
QSettings Profile() { return QSettings(QStringLiteral("QEL"), QStringLiteral("QelOlvane")); }

// Gives one filter per document kind, joined with ;; as the file dialog expects, with a catch-all
// filter last.
QString OpenFilter()
{
    QStringList filters;
    for (auto kind : {CycleTestKind::Main, CycleTestKind::Relay, CycleTestKind::Sensor, CycleTestKind::Wireless})
        filters << QString::fromLatin1(TemplateOf(kind).filter);
    filters << QStringLiteral("All Files (*)");
    return filters.join(QStringLiteral(";;"));
}

// An existing file resolves to its canonical path, so two spellings of one file compare equal; a
// missing file falls back to its absolute path.
QString Canonical(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

} // namespace

CCycleTestDocuments::CCycleTestDocuments(QMdiArea* area, CCycleTest* test, CCommandTable* commands,
                                         std::function<uint32_t()> boardKind, QObject* parent)
    : QObject(parent), m_area(area), m_test(test), m_commands(commands), m_boardKind(std::move(boardKind))
{
    setObjectName(QStringLiteral("cycleTestDocuments"));
    SetPrompts({});
    ShowRecent();
}

// A caller may replace any prompt; each one left empty gets a default parented to the MDI area,
// and the area's window title becomes the message boxes' caption.
void CCycleTestDocuments::SetPrompts(Prompts prompts)
{
    m_prompts = std::move(prompts);
    QWidget* parent = m_area;
    if (!m_prompts.ask)
        m_prompts.ask = [parent](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
            QMessageBox box(icon, parent->window()->windowTitle(), text, buttons, parent);
            return static_cast<QMessageBox::StandardButton>(box.exec());
        };
    if (!m_prompts.openFileName)
        m_prompts.openFileName = [parent](const QString& filter) {
            return QFileDialog::getOpenFileName(parent, tr("Open"), QString(), filter);
        };
    if (!m_prompts.saveFileName)
        m_prompts.saveFileName = [parent](const QString& suggested, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, tr("Save As"), suggested, filter);
        };
}

void CCycleTestDocuments::ShowMessage(const QString& text, QMessageBox::Icon icon) const
{
    m_prompts.ask(icon, text, QMessageBox::Ok);
}

// ---------------------------------------------------------------------------------------------
// documents

CChildFrame* CCycleTestDocuments::Show(std::unique_ptr<COlvaneDoc> doc)
{
    auto* window = new CChildFrame(std::move(doc), *this);
    m_area->addSubWindow(window);
    window->show();
    m_area->setActiveSubWindow(window);
    return window;
}

CChildFrame* CCycleTestDocuments::NewDocument(CycleTestKind kind)
{
    std::unique_ptr<COlvaneDoc> doc = MakeOlvaneDoc(kind);
    // Numbers count up per kind and are never reused: the first Main document ends in 1 and the
    // next in 2, even if the first was closed.
    int& number = m_untitled[static_cast<int>(kind)];
    doc->SetUntitledName(TemplateOf(kind).docName + std::to_string(++number));
    return Show(std::move(doc));
}

CChildFrame* CCycleTestDocuments::NewDocumentOfBoard()
{
    // Without a board-kind source, 0 is passed; when KindOfBoard gives no kind, nothing opens and
    // null is returned.
    const std::optional<CycleTestKind> kind = KindOfBoard(m_boardKind ? m_boardKind() : 0);
    return kind ? NewDocument(*kind) : nullptr;
}

void CCycleTestDocuments::Open()
{
    const QString path = m_prompts.openFileName(OpenFilter());
    if (!path.isEmpty())
        OpenDocument(path);
}

CChildFrame* CCycleTestDocuments::OpenDocument(const QString& path)
{
    const QString file = Canonical(path);
    // A file already open in a window is activated instead of being opened twice; untitled windows
    // have no path and are skipped.
    for (CChildFrame* window : Windows())
        if (!window->Document().Path().empty() && Canonical(QString::fromStdString(window->Document().Path())) == file) {
            m_area->setActiveSubWindow(window);
            return window;
        }
    // The kind comes from the path alone; an unknown kind is reported with the file as context.
    const std::optional<CycleTestKind> kind = KindOfPath(file.toStdString());
    if (!kind) {
        ShowMessage(QString::fromStdString(CError(kUnexpectedFileFormatText).WithContext(file.toStdString()).Message()));
        return nullptr;
    }
    std::unique_ptr<COlvaneDoc> doc = MakeOlvaneDoc(*kind);
    if (auto error = doc->Open(file.toStdString())) {
        ShowMessage(QString::fromStdString(error->Message()));
        return nullptr;
    }
    AddRecent(file);
    return Show(std::move(doc));
}

void CCycleTestDocuments::OpenRecent(int index)
{
    const QStringList files = RecentFiles();
    if (index < 0 || index >= files.size())
        return;
    // An entry that no longer opens is dropped from the recent list.
    if (!OpenDocument(files[index]))
        RemoveRecent(files[index]);
}

bool CCycleTestDocuments::Save(CChildFrame& window)
{
    const std::string& path = window.Document().Path();
    // An untitled document goes through SaveAs, which reads the view back itself.
    if (path.empty())
        return SaveAs(window);
    // When a view value fails to read back, its message is shown and the save stops.
    if (!window.View()->UpdateDocument([this](const QString& text) { ShowMessage(text); }))
        return false;
    return SaveTo(window, QString::fromStdString(path));
}

bool CCycleTestDocuments::SaveAs(CChildFrame& window)
{
    if (!window.View()->UpdateDocument([this](const QString& text) { ShowMessage(text); }))
        return false;
    const COlvaneDoc& doc = window.Document();
    const QString extension = QString::fromLatin1(doc.Template().extension);
    // An untitled document is suggested as its title plus the extension in the home directory; a
    // saved one keeps its current path.
    const QString suggested = doc.Path().empty() ? QDir::home().filePath(QString::fromStdString(doc.Title()) + extension)
                                                 : QString::fromStdString(doc.Path());
    QString path = m_prompts.saveFileName(suggested, QString::fromLatin1(doc.Template().filter));
    if (path.isEmpty())
        return false;
    // A name typed without the extension gets it. The check ignores case, so an upper-case
    // extension is not doubled.
    if (!path.endsWith(extension, Qt::CaseInsensitive))
        path += extension;
    return SaveTo(window, path);
}

bool CCycleTestDocuments::SaveTo(CChildFrame& window, const QString& path)
{
    if (auto error = window.Document().Save(path.toStdString())) {
        ShowMessage(QString::fromStdString(error->Message()));
        return false;
    }
    window.UpdateTitle();
    // The recent entry is stored canonical, matching how OpenDocument compares paths.
    AddRecent(Canonical(path));
    return true;
}

bool CCycleTestDocuments::SaveModified(CChildFrame& window)
{
    // The view's values count as the document's: a change not yet read back is a change.
    if (!window.View()->UpdateDocument([this](const QString& text) { ShowMessage(text); }))
        return false;
    if (!window.Document().Modified())
        return true;
    const QString title = QString::fromStdString(window.Document().Title());
    // Yes saves, possibly through the Save As prompt, and a failed or cancelled save returns false
    // and keeps the window open. Any other answer, such as Cancel, also keeps it open.
    switch (m_prompts.ask(QMessageBox::Question, tr("Save changes to %1?").arg(title),
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes: return Save(window);
    case QMessageBox::No: return true;
    default: return false;
    }
}

bool CCycleTestDocuments::CloseAll()
{
    // Windows is a snapshot taken before closing. Each close runs the frame's SaveModified, and
    // the first refusal stops the loop, leaving the windows before it closed.
    for (CChildFrame* window : Windows())
        if (!window->close())
            return false;
    return true;
}

CChildFrame* CCycleTestDocuments::Active() const
{
    // The current window, also while the main window itself is not the active one.
    return qobject_cast<CChildFrame*>(m_area->currentSubWindow());
}

QList<CChildFrame*> CCycleTestDocuments::Windows() const
{
    QList<CChildFrame*> windows;
    for (QMdiSubWindow* window : m_area->subWindowList())
        if (auto* child = qobject_cast<CChildFrame*>(window))
            windows.append(child);
    return windows;
}

// ---------------------------------------------------------------------------------------------
// recent files

QStringList CCycleTestDocuments::RecentFiles() const
{
    QSettings profile = Profile();
    profile.beginGroup(QString::fromLatin1(kRecentGroup));
    QStringList files;
    // Keys File1 to File<kRecentFileCount> are read in order; empty ones are skipped, so the list
    // has no gaps.
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file = profile.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty())
            files.append(file);
    }
    return files;
}

void CCycleTestDocuments::StoreRecent(const QStringList& files)
{
    QSettings profile = Profile();
    profile.beginGroup(QString::fromLatin1(kRecentGroup));
    for (int i = 0; i < kRecentFileCount; ++i) {
        const QString key = QStringLiteral("File%1").arg(i + 1);
        if (i < files.size())
            profile.setValue(key, files[i]);
        else
            profile.remove(key);
    }
    ShowRecent();
}

void CCycleTestDocuments::AddRecent(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    // The path moves to the front with no duplicate, so [A, B, C] plus B becomes [B, A, C]. The
    // list is then cut to kRecentFileCount.
    StoreRecent(files.mid(0, kRecentFileCount));
}

void CCycleTestDocuments::RemoveRecent(const QString& path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    StoreRecent(files);
}

void CCycleTestDocuments::ShowRecent()
{
    if (!m_commands)
        return;
    const QStringList files = RecentFiles();
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* action = m_commands->Action(ID_FILE_MRU_FILE1 + i);
        if (!action)
            continue;
        // Actions past the list's end are hidden. A shown action's label gives an ampersand-marked
        // number and the file name, and its status tip gives the full path.
        action->setVisible(i < files.size());
        if (i < files.size()) {
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
            action->setStatusTip(files[i]);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// the cycle test

void CCycleTestDocuments::StartActive()
{
    CChildFrame* window = Active();
    // Nothing happens without an active window or a cycle test object; the view reports its own
    // errors through ShowMessage.
    if (!window || !m_test)
        return;
    window->View()->StartCycleTest(*m_test, [this](const QString& text) { ShowMessage(text); });
}

void CCycleTestDocuments::Stop()
{
    if (m_test)
        m_test->Stop(CYCLE_TEST_CANCELED);
}
