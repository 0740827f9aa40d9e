/*
 * Checks that the guide and the opener exist, then starts the opener as a child process. Failing
 * to start, an abnormal end and a non-zero exit all go through Fail, which emits Failed and then
 * Finished; a zero exit emits Finished alone.
 */
#include "app/ManualOpener.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

CManualOpener::CManualOpener(QString opener, QObject* parent) : QObject(parent), m_opener(std::move(opener)) {}

void CManualOpener::Fail(const QString& text)
{
    // The text always ends with the guide's path, and Finished follows Failed, so a listener of
    // Finished alone hears every outcome.
    emit Failed(text + "\n\n" + tr("The manual is at:") + "\n" + m_guide);
    emit Finished();
}

void CManualOpener::Open(const QString& guidePath)
{
    // Absolute, so the argument can never be read as one of the opener's options.
    m_guide = QDir::cleanPath(QFileInfo(guidePath).absoluteFilePath());
    if (!QFileInfo(m_guide).isFile()) {
        Fail(tr("The manual is not installed."));
        return;
    }
    // A value with a slash is used as a path as it stands; a bare name is searched in PATH, where
    // an empty result means not found.
    const QString program = m_opener.contains('/') ? m_opener : QStandardPaths::findExecutable(m_opener);
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        Fail(tr("No program to show the manual was found (%1).").arg(m_opener));
        return;
    }
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments({m_guide});
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only FailedToStart is handled here, since finished is not emitted then; a crash still
        // reaches finished, which reports -1.
        if (error == QProcess::FailedToStart)
            Fail(tr("The program to show the manual could not be started (%1).").arg(m_process->errorString()));
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            Fail(tr("No viewer could show the manual (%1 ended with status %2).")
                     .arg(QFileInfo(m_process->program()).fileName())
                     .arg(status == QProcess::NormalExit ? exitCode : -1));
        else
            emit Finished();
    });
    m_process->start();
}
