// bench_app: the desktop program's cost to the technician's PC.
//   start-up    time from process start to the main window shown, against a bare Qt window
//               started by the same executable in the same run (ratio of medians)
//   memory      resident set after 60 s connected to a main board
//   idle CPU    CPU of the program from 10 s to 60 s connected to a main board that pushes its
//               status every 100 ms, nobody touching it (target: under 2% of one core)
// The board is a separate olvane-sim process, so its work is not counted. Run under a real X
// server for figures that include drawing: `xvfb-run -a build/bin/bench_app`.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/FontConfigWarmUp.h"
#include "app/MainFrame.h"
#include "app/QelOlvaneApp.h"
#include "links/FixedDeviceList.h"
#include "protocol/Records.h"
#include "test/support/SimProcess.h"
#include "widgets/CommandRules.h"

extern char** environ;

namespace {

constexpr int kRounds = 7;
constexpr int kConnectedSeconds = 60;
constexpr int kCpuFromSeconds = 10;

int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Reports the first exposure of a window the `shown` test accepts, as milliseconds since the
// parent's stamp, on stdout.
class CShownProbe final : public QObject {
public:
    CShownProbe(int64_t startNs, std::function<bool(QObject*)> accept)
        : m_startNs(startNs), m_accept(std::move(accept))
    {
    }
    bool Seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            QObject* widget = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->windowHandle() == watched)
                    widget = w;
            if (widget && m_accept(widget)) {
                m_seen = true;
                std::printf("shown %.1f\n", static_cast<double>(MonotonicNs() - m_startNs) / 1e6);
                std::fflush(stdout);
            }
        }
        return false;
    }

private:
    int64_t m_startNs;
    std::function<bool(QObject*)> m_accept;
    bool m_seen = false;
};

// The child: a bare window or the program, on the board at `device`.
int RunChild(int argc, char** argv)
{
    const std::string kind = argv[2];
    const int64_t startNs = std::atoll(argv[3]);
    const std::string device = argc > 4 ? argv[4] : "";
    const int staySeconds = argc > 5 ? std::atoi(argv[5]) : 0;
    // The program's own folders, so that every round is the same first start and the user's
    // profile (layouts, look) is neither read nor overwritten.
    QTemporaryDir folder;
    qputenv("OLVANE_DATA_DIR", (folder.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toLocal8Bit());
    // The program's own start (app/Main.cpp) reads the font configuration beside the
    // application object; a bare Qt window does not.
    std::optional<CFontConfigWarmUp> fonts;
    if (kind != "bare")
        fonts.emplace();
    QApplication application(argc, argv);

    if (kind == "bare") {
        CShownProbe probe(startNs, [](QObject*) { return true; });
        application.installEventFilter(&probe);
        QMainWindow window;
        window.resize(1024, 700);
        window.show();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (probe.Seen())
                QApplication::quit();
        });
        poll.start(1);
        return application.exec();
    }

    fonts->Wait();
    CQelOlvaneApp::Options options;
    options.executablePath = argv[0];
    options.lockFolder = folder.path();
    options.showMessage = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    options.discovery = [device] {
        DeviceLists lists;
        lists.hid.push_back({"Main board", device, kMainBoardVendorId, kMainBoardProductId});
        return std::make_unique<CFixedDeviceList>(lists);
    };
    CShownProbe probe(startNs, [](QObject* w) { return qobject_cast<CMainFrame*>(w) != nullptr; });
    application.installEventFilter(&probe);
    CQelOlvaneApp app(std::move(options));
    if (!app.InitInstance())
        return EXIT_FAILURE;
    QTimer poll;
    QElapsedTimer elapsed;
    elapsed.start();
    bool reported = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!probe.Seen())
            return;
        const CommandState state = app.MainFrame()->CurrentCommandState();
        const bool connected = state.identified && state.layout == DEVICE_TYPE_MAIN;
        if (connected && !reported) {
            std::printf("connected %.1f\n", static_cast<double>(MonotonicNs() - startNs) / 1e6);
            std::fflush(stdout);
            reported = true;
        }
        if (staySeconds == 0 || elapsed.elapsed() > staySeconds * 1000LL)
            app.MainFrame()->close();
    });
    poll.start(staySeconds ? 500 : 1);
    return application.exec();
}

struct ChildProcess {
    pid_t pid = -1;
    FILE* out = nullptr;
};

ChildProcess Spawn(const char* self, const std::vector<std::string>& extra)
{
    std::vector<std::string> args{self, "--child"};
    args.insert(args.end(), extra.begin(), extra.end());
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildProcess c;
    if (posix_spawn(&c.pid, self, &actions, nullptr, argv.data(), environ) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    c.out = fdopen(pipeFds[0], "r");
    return c;
}

// The number after `word` in the child's next line that starts with it; -1 when none came.
double Expect(ChildProcess& c, const char* word)
{
    char line[256];
    while (std::fgets(line, sizeof line, c.out)) {
        std::istringstream in(line);
        std::string w;
        double v = -1;
        if (in >> w >> v && w == word)
            return v;
    }
    return -1;
}

int Reap(ChildProcess& c)
{
    int status = 0;
    if (c.out)
        std::fclose(c.out);
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// utime + stime of a process, in clock ticks.
long long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string f;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stoll(f);
        if (i == 15)
            stime = std::stoll(f);
    }
    return utime + stime;
}

long ResidentKiB(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void Print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::printf("  %-9s min %7.1f  median %7.1f  max %7.1f ms\n", what, v.front(), v[v.size() / 2], v.back());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && std::string(argv[1]) == "--child")
        return RunChild(argc, argv);

    CSimProcess sim(OLVANE_SIM_PATH, {"--kind", "main", "--status-period", "100"});
    if (sim.Device().empty()) {
        std::fprintf(stderr, "olvane-sim did not start\n");
        return 1;
    }
    const std::string device = "unix:" + sim.Device();
    std::printf("bench_app: %d rounds, platform %s\n", kRounds,
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default");

    std::vector<double> bare, olvane, connected;
    for (int round = 0; round < kRounds; ++round) {
        ChildProcess b = Spawn(argv[0], {"bare", std::to_string(MonotonicNs())});
        bare.push_back(Expect(b, "shown"));
        Reap(b);
        ChildProcess o = Spawn(argv[0], {"olvane", std::to_string(MonotonicNs()), device});
        olvane.push_back(Expect(o, "shown"));
        connected.push_back(Expect(o, "connected"));
        Reap(o);
    }
    if (std::count(bare.begin(), bare.end(), -1.0) || std::count(olvane.begin(), olvane.end(), -1.0) ||
        std::count(connected.begin(), connected.end(), -1.0)) {
        std::fprintf(stderr, "a child did not show its window or did not connect\n");
        return 1;
    }
    std::printf("start-up to the first shown window:\n");
    Print("bare Qt", bare);
    Print("olvane", olvane);
    Print("connected", connected);
    std::printf("  ratio olvane / bare (medians): %.2f\n", Median(olvane) / Median(bare));

    ChildProcess stay = Spawn(argv[0], {"olvane", std::to_string(MonotonicNs()), device,
                                 std::to_string(kConnectedSeconds)});
    if (Expect(stay, "connected") < 0) {
        std::fprintf(stderr, "the program did not connect\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kCpuFromSeconds));
    const long long before = CpuTicks(stay.pid);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kConnectedSeconds - kCpuFromSeconds - 1));
    const long long after = CpuTicks(stay.pid);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const long rss = ResidentKiB(stay.pid);
    const double cpu = 100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    const int code = Reap(stay);
    std::printf("connected to a main board pushing status every 100 ms:\n");
    std::printf("  resident memory after %d s: %.1f MiB\n", kConnectedSeconds - 1, static_cast<double>(rss) / 1024.0);
    std::printf("  CPU from %d s to %d s: %.2f%% of one core (target under 2%%)\n", kCpuFromSeconds,
                kConnectedSeconds - 1, cpu);
    return code;
}
