// What a long port list costs: N virtual ports (1000 by default) registered as links to as many
// pseudo-terminals in a private per-user port folder, then the port dialog's refresh and
// Connect's filling of it (each the whole time the window cannot answer), the walk and the
// holders' look at /proc alone, and morvel-smsctl ports and doctor over the same list.
#include "app/application.h"
#include "serial/port_holders.h"
#include "serial/port_list.h"
#include "tests/support/program_forms.h"
#include "tests/support/sim_process.h"
#include "ui/port_form.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The median of Runs timings of Step, in milliseconds.
double MedianMs(int Runs, const std::function<void()>& Step)
{
    std::vector<double> Times;
    for (int I = 0; I < Runs; ++I) {
        QElapsedTimer Clock;
        Clock.start();
        Step();
        Times.push_back(double(Clock.nsecsElapsed()) / 1e6);
    }
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

double CommandMs(const QStringList& Args)
{
    return MedianMs(3, [&] {
        QProcess Smsctl;
        Smsctl.setStandardOutputFile(QProcess::nullDevice());
        Smsctl.start(BuildDir() + QStringLiteral("/morvel-smsctl"), Args);
        Smsctl.waitForFinished(600'000);
    });
}

} // namespace

int main(int argc, char** argv)
{
    const int Count = argc > 1 ? std::atoi(argv[1]) : 1000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TPrivateRuntime Runtime;
    TApplication App(argc, argv);
    ShowProgramForms();

    // One pseudo-terminal per port, as many as the descriptor limit allows.
    rlimit Limit{};
    ::getrlimit(RLIMIT_NOFILE, &Limit);
    Limit.rlim_cur = Limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &Limit);
    const QString Folder = UserPortFolder();
    QDir().mkpath(Folder);
    QFile::setPermissions(Folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<int> Masters;
    for (int I = 0; I < Count; ++I) {
        const int Master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
            std::perror("bench-ports: no pseudo-terminal");
            return 1;
        }
        Masters.push_back(Master);
        if (::symlink(::ptsname(Master),
                      QFile::encodeName(Folder + QStringLiteral("/port-%1").arg(I)).constData()) !=
            0) {
            std::perror("bench-ports: symlink");
            return 1;
        }
    }

    QStringList Ports;
    EnumSerialPorts([&](const QString& Port) { Ports << Port; });
    std::printf("%lld ports listed (%d registered), %lld processes to look at\n",
                static_cast<long long>(Ports.size()), Count,
                static_cast<long long>(QDir(QStringLiteral("/proc"))
                                           .entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)
                                           .size()));
    std::printf("port walk alone:                 %8.1f ms\n",
                MedianMs(5, [] { EnumSerialPorts([](const QString&) {}); }));
    std::printf("holders of every port, one look: %8.1f ms\n",
                MedianMs(5, [&] { PortHolders(Ports); }));
    std::printf("facts of every port:             %8.1f ms\n", MedianMs(5, [&] {
                    for (const QString& Port : Ports)
                        DescribeSerialPort(Port);
                }));
    std::printf("port dialog's refresh:           %8.1f ms\n",
                MedianMs(5, [] { Form1->RefreshPorts(); }));
    std::printf("Connect's filling of the list:   %8.1f ms\n",
                MedianMs(5, [] { Form4->FillPortList(); }));
    std::printf("morvel-smsctl ports:             %8.1f ms\n",
                CommandMs({QStringLiteral("ports")}));
    std::printf("morvel-smsctl doctor:            %8.1f ms\n",
                CommandMs({QStringLiteral("doctor")}));
    for (const int Master : Masters)
        ::close(Master);
    return 0;
}
