// olvane: the desktop service tool.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>

#include "Version.h"
#include "app/FontConfigWarmUp.h"
#include "app/QelOlvaneApp.h"

// The font warm-up object is made before the QApplication and waited on only after the command
// line is parsed. Because process() exits on --help and --version, those two options never wait on
// it.
int main(int argc, char** argv)
{
    CFontConfigWarmUp fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(OLVANE_VERSION_STRING));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Service tool for the Olvane gas-detection controller"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption simulate(QStringLiteral("simulate"),
                                      QStringLiteral("Start the simulated controller and offer its boards in the device list."));
    parser.addOption(simulate);
    parser.process(application);

    CQelOlvaneApp::Options options;
    options.simulate = parser.isSet(simulate);
    options.executablePath = QCoreApplication::applicationFilePath().toStdString();
    fonts.Wait();
    CQelOlvaneApp app(std::move(options));
    if (!app.InitInstance())
        return EXIT_FAILURE;
    const int code = application.exec();
    // When the poller is reported stuck, the process ends at once with failure. _Exit runs no
    // destructors or atexit handlers, so every open stream is flushed by hand first.
    if (app.PollerStuck()) {
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    return code;
}
