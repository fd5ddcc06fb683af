/*
 * Turns SIGINT and SIGTERM into stop requests through a self-pipe: the handler keeps the first
 * signal and writes a byte, and a socket notifier on the read end runs TakeWakeUp on the main
 * thread, which drains the pipe and calls OnStop. The state is file-scope, so Alive allows one
 * instance at a time. StopForClosedOutput feeds SIGPIPE through the same path, and CheckStopSignal
 * throws EExchangeStopped for whatever was kept.
 */
#include "core/stop_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM};

volatile std::sig_atomic_t CaughtSignal = 0;
// The self-pipe: the handler's one byte wakes the main thread's event loop.
int WakeRead = -1, WakeWrite = -1;
struct sigaction Previous[std::size(StopSignals)];
bool Taken[std::size(StopSignals)] = {};
std::atomic<bool> Alive{false};

void OnSignal(int Signal)
{
    const int SavedErrno = errno;
    // Only the first signal is kept, so a SIGTERM after SIGINT leaves SIGINT as the reported
    // cause.
    if (!CaughtSignal)
        CaughtSignal = Signal;
    const char Byte = 1;
    // Full pipe: a wake-up is already waiting, which is all that is needed.
    [[maybe_unused]] const ssize_t Ignored = ::write(WakeWrite, &Byte, 1);
    errno = SavedErrno;
}

} // namespace

TStopSignals::TStopSignals(std::function<void(int Signal)> OnStop) : FOnStop(std::move(OnStop))
{
    // The pipe, the handler and Caught share file-scope state, so a second live instance is
    // refused; Alive is reset if the pipe cannot be made.
    if (Alive.exchange(true))
        throw EThread(QStringLiteral("stop signals are taken twice"));
    int Fds[2];
    // Both ends are non-blocking: the handler's write never stalls on a full pipe, and the drain
    // loop in TakeWakeUp stops once the pipe is empty.
    if (::pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        Alive = false;
        throw Exception(QStringLiteral("cannot take stop signals: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    WakeRead = Fds[0];
    WakeWrite = Fds[1];
    CaughtSignal = 0;
    FNotifier = new QSocketNotifier(static_cast<qintptr>(WakeRead), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { TakeWakeUp(); });

    struct sigaction Action = {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    // Both stop signals are blocked while the handler runs, so one cannot interrupt the other.
    for (const int Signal : StopSignals)
        sigaddset(&Action.sa_mask, Signal);
    // Interrupted calls go on: the stop is taken between records, not inside a write.
    Action.sa_flags = SA_RESTART;
    for (size_t I = 0; I < std::size(StopSignals); ++I) {
        ::sigaction(StopSignals[I], nullptr, &Previous[I]);
        // A shell starts background programs with SIGINT ignored; Ctrl+C is not for them.
        Taken[I] = !(StopSignals[I] == SIGINT && Previous[I].sa_handler == SIG_IGN);
        if (Taken[I])
            ::sigaction(StopSignals[I], &Action, nullptr);
    }
}

TStopSignals::~TStopSignals()
{
    for (size_t I = 0; I < std::size(StopSignals); ++I)
        if (Taken[I])
            ::sigaction(StopSignals[I], &Previous[I], nullptr);
    // The notifier goes before the descriptor it watches is closed.
    delete FNotifier;
    ::close(WakeRead);
    ::close(WakeWrite);
    WakeRead = WakeWrite = -1;
    CaughtSignal = 0;
    Alive = false;
}

int TStopSignals::Caught() { return CaughtSignal; }

void TStopSignals::TakeWakeUp()
{
    char Bytes[16];
    // Several signals may have left several bytes; all are read so the notifier does not fire
    // again for old ones.
    while (::read(WakeRead, Bytes, sizeof Bytes) > 0) {
    }
    try {
        if (CaughtSignal && FOnStop)
            FOnStop(CaughtSignal);
    } catch (...) {
        ReportException(this);
    }
}

QString SignalName(int Signal)
{
    switch (Signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGPIPE:
        return QStringLiteral("SIGPIPE");
    default:
        return QStringLiteral("signal %1").arg(Signal);
    }
}

QString StopCause(int Signal)
{
    return Signal == SIGPIPE ? QStringLiteral("a closed standard output") : SignalName(Signal);
}

bool StopForClosedOutput()
{
    // Without a live instance WakeWrite is -1 and no notifier watches the pipe.
    if (!Alive)
        return false;
    if (!CaughtSignal)
        CaughtSignal = SIGPIPE;
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Ignored = ::write(WakeWrite, &Byte, 1);
    return true;
}

EExchangeStopped::EExchangeStopped(int Signal)
    : EAbort(QStringLiteral("stopped by %1").arg(StopCause(Signal))), FSignal(Signal)
{
}

void CheckStopSignal()
{
    if (const int Signal = TStopSignals::Caught())
        throw EExchangeStopped(Signal);
}
