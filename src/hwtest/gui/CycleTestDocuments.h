#pragma once
// CCycleTestDocuments: the open cycle-test documents of the main window, each in an MDI child
// window of the frame's document area. New, Open, Save, Save As, the question before a changed
// document is closed, the recent files (the four last opened or saved, kept in the per-user
// profile), and the ribbon's Start and Stop, which act on the active document and the one
// running cycle test.
#include <QObject>
#include <QStringList>
#include <functional>

#include "hwtest/OlvaneDoc.h"
#include "widgets/CommandTable.h"

class CChildFrame;
class CCycleTest;
class QMdiArea;

class CCycleTestDocuments final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentFileCount = 4;

    // What the documents ask of the user. Left empty: message boxes and the platform's file
    // dialogs; tests put in answers of their own.
    struct Prompts {
        CommandPrompt ask;
        // The file to open; empty when the user cancels.
        std::function<QString(const QString& filter)> openFileName;
        // The file to save to, starting from `suggested`; empty when the user cancels.
        std::function<QString(const QString& suggested, const QString& filter)> saveFileName;
    };

    // `area` is the frame's document area; `commands` holds the recent-file entries this keeps
    // up to date; `boardKind` gives the kind of board the window shows (File New's kind).
    CCycleTestDocuments(QMdiArea* area, CCycleTest* test, CCommandTable* commands,
                        std::function<uint32_t()> boardKind, QObject* parent);

    void SetPrompts(Prompts prompts);

    // ---- documents ----
    CChildFrame* NewDocument(CycleTestKind kind);
    // File New: a document of the kind of the board the window shows; none for an unknown board.
    CChildFrame* NewDocumentOfBoard();
    // Asks for a file and opens it.
    void Open();
    // Opens a document; a file already open only activates its window. Null, with the reason
    // shown, when the file is not a cycle-test document or cannot be read.
    CChildFrame* OpenDocument(const QString& path);
    // Opens the recent file with `index` (0 the latest); one that no longer opens leaves the list.
    void OpenRecent(int index);
    // Save writes the document to its file (Save As when it has none); false when nothing was
    // saved (cancelled, a value that is not an integer, a failed write: the reason was shown).
    bool Save(CChildFrame& window);
    bool SaveAs(CChildFrame& window);
    // Before a document's window closes: a changed document asks "Save changes to ...?". False
    // when the window must stay (Cancel, or the save did not happen).
    bool SaveModified(CChildFrame& window);
    // Closes every document window, asking for each changed one; false when one stays.
    bool CloseAll();

    CChildFrame* Active() const;
    QList<CChildFrame*> Windows() const;
    QStringList RecentFiles() const;

    // ---- the cycle test ----
    // Start of the active view: its values, the start rules, then the test.
    void StartActive();
    // Stop: ends the running test as canceled.
    void Stop();

private:
    CChildFrame* Show(std::unique_ptr<COlvaneDoc> doc);
    bool SaveTo(CChildFrame& window, const QString& path);
    void AddRecent(const QString& path);
    void RemoveRecent(const QString& path);
    void StoreRecent(const QStringList& files);
    void ShowRecent();
    void ShowMessage(const QString& text, QMessageBox::Icon icon = QMessageBox::Warning) const;

    QMdiArea* m_area;
    CCycleTest* m_test;
    CCommandTable* m_commands;
    std::function<uint32_t()> m_boardKind;
    Prompts m_prompts;
    int m_untitled[4] = {}; // the last number given to an untitled document of each kind
};
