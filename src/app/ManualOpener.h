#pragma once
// CManualOpener: shows the installed user guide with the desktop's document opener. The opener
// is started directly, never through a shell, with the guide's absolute path as its one
// argument, so no character of the path (spaces, quotes, `$`, `;`) can change what runs. A guide
// that is not there, an opener that is not installed or will not start, and an opener that
// finds no viewer (a non-zero exit) each end in Failed with a text naming the guide's path.
#include <QObject>
#include <QString>

class QProcess;

class CManualOpener final : public QObject {
    Q_OBJECT
public:
    // `opener`: a program name looked up in PATH, or a path to one.
    explicit CManualOpener(QString opener, QObject* parent = nullptr);

    // Starts the opener on `guidePath`; the outcome comes as Failed or Finished, possibly before
    // Open returns.
    void Open(const QString& guidePath);

signals:
    void Failed(const QString& text);
    // The opener has ended, successfully or not; the object may go.
    void Finished();

private:
    void Fail(const QString& text);

    QString m_opener;
    QString m_guide;
    QProcess* m_process = nullptr;
};
