/*
 * Runs one child process of this same program per job, each started with --json --child plus the
 * job's arguments and fed the job's input on standard input, and turns the JSON lines each child
 * writes into per-port state. TFleet::Run starts every child, then pumps messages until each
 * port's process has finished, redrawing the port lines on a terminal, and finally prints a
 * summary and returns the worst status. Stop signals and a closed standard output reach every live
 * child through Forward. FInterrupted keeps the first such signal, so that states, summary and
 * exit status can tell a stopped port from a failed one.
 */
#include "smsctl/fleet.h"

#include "smsctl/box_session.h"
#include "smsctl/console_link.h"

#include "core/message_pump.h"
#include "core/stop_signals.h"
#include "device/config_file.h"
#include "device/export_plan.h"
#include "device/items.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Least gap between two redraws on a terminal; it is also the wait given to each message-pump
// round, so that a due redraw is not held back much longer.
constexpr int RedrawMs = 200;

// A port is Starting until its child reports "connected" and Sending once "progress" arrives.
// Finished then sets Done, Failed or Skipped from the status; Skipped is chosen only under 'auto'
// and only for the no-box, port-failed and port-held statuses.
enum class TState { Starting, Connected, Sending, Done, Failed, Skipped };

// One per job, owned by FPorts for the whole run. Process is non-null only while the child runs:
// Finished moves it to FEnded, and that null is how Run's loop and the signal handlers tell a
// finished port.
struct TPort
{
    TFleetJob Job;
    std::unique_ptr<QProcess> Process;
    QByteArray Pending; // a JSON line not yet whole
    // Everything the child wrote to standard error; it becomes the message only when no result
    // line arrived.
    QByteArray Stderr;
    TState State = TState::Starting;
    // Position and SecondsLeft come from the last "progress" event; Records from "progress",
    // "written" or the result.
    int Position = 0;
    int SecondsLeft = 0;
    int Records = 0;
    // -1 until Finished or a result line sets it.
    int Status = -1;
    // Set by a result line; Finished then keeps that status and message instead of deriving them
    // from the exit.
    bool HasResult = false;
    QString Message;
};

// With 40 records sent and 40 below ItemCount, the text reads "records 1 to 40 of ItemCount (up to
// K)", K being the first key ItemKeys gives for the item FindItem finds for 40. Zero or a negative
// count says nothing was sent.
QString RecordsText(int Records)
{
    if (Records <= 0)
        return QStringLiteral("no record was sent");
    // Any count at or above ItemCount is reported as all of them.
    if (Records >= ItemCount)
        return QStringLiteral("all %1 records").arg(ItemCount);
    return QStringLiteral("records 1 to %1 of %2 (up to %3)")
        .arg(Records)
        .arg(ItemCount)
        .arg(ItemKeys(*FindItem(Records)).first());
}

class TFleet
{
public:
    // Lines are rewritten in place only when JSON is off and Errors is a terminal; Run may still
    // switch this off for a short window.
    TFleet(const TFleetOptions& Options, FILE* Output, FILE* Errors)
        : FOptions(Options), FOutput(Output), FErrors(Errors),
          FTerminal(!Options.Json && ::isatty(::fileno(Errors)))
    {
    }

    // In-place lines need every port plus two rows: 23 jobs on a 24-row window give 25 > 24 and
    // plain lines, 22 jobs keep the rewrite. Off a terminal a change is handled at once, since
    // Draw then only clears FChanged.
    int Run(const std::vector<TFleetJob>& Jobs)
    {
        // Each child takes its stop signals itself, between records; here they are passed on.
        const TStopSignals Signals([this](int Signal) { Forward(Signal); });
        // Lines rewritten in place must all fit on the screen; more ports get plain lines.
        if (winsize Size{}; FTerminal && ::ioctl(::fileno(FErrors), TIOCGWINSZ, &Size) == 0 &&
                            Size.ws_row > 0 && Jobs.size() + 2 > Size.ws_row)
            FTerminal = false;
        // Every child is started before the first draw, and FPorts keeps the order of Jobs, which
        // is the order of the lines and of the summary.
        for (const TFleetJob& Job : Jobs)
            Start(Job);
        QElapsedTimer SinceDraw;
        SinceDraw.start();
        Draw();
        // The loop ends once Finished has run for every port, failed starts included.
        while (std::any_of(FPorts.begin(), FPorts.end(),
                           [](const auto& P) { return P->Process != nullptr; })) {
            MessagePump->ProcessMessagesOrWait(RedrawMs);
            if (FChanged && (SinceDraw.elapsed() >= RedrawMs || !FTerminal)) {
                Draw();
                SinceDraw.restart();
            }
        }
        // Drawn once more whatever FChanged says, so the end states are on screen before the
        // summary.
        Draw();
        return Summary();
    }

private:
    void Start(const TFleetJob& Job)
    {
        auto Port = std::make_unique<TPort>();
        Port->Job = Job;
        Port->Process = std::make_unique<QProcess>();
        QProcess& Child = *Port->Process;
        // The lambdas keep this raw pointer: the TPort lives on the heap under FPorts until the
        // fleet is destroyed, so growing the vector does not move it.
        TPort* P = Port.get();
        Child.setProgram(QCoreApplication::applicationFilePath());
        // The child's own "--json --child" come first, then the job's arguments.
        Child.setArguments(QStringList{QStringLiteral("--json"), QStringLiteral("--child")} +
                           Job.Args);
        // Its own process group: a Ctrl+C on the terminal reaches this process only, which
        // passes it on, so each child gets it once. A child whose parent dies is stopped, so
        // no port stays held.
        Child.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
        // Output is split into JSON lines as it arrives, so progress shows while the child runs.
        QObject::connect(&Child, &QProcess::readyReadStandardOutput, [this, P] { TakeOutput(*P); });
        QObject::connect(&Child, &QProcess::readyReadStandardError, [P] {
            // Once Finished has moved the process to FEnded, late standard error is ignored.
            if (P->Process)
                P->Stderr += P->Process->readAllStandardError();
        });
        QObject::connect(
            &Child, &QProcess::finished,
            [this, P](int Code, QProcess::ExitStatus How) { Finished(*P, Code, How); });
        // A child that fails to start sends no finished signal, so this is the only path that ends
        // its port: with no result and CrashExit, Finished gives it esBrokenOff, or the stop
        // status when interrupted, and a "cannot start" message.
        QObject::connect(&Child, &QProcess::errorOccurred, [this, P](QProcess::ProcessError Error) {
            if (Error == QProcess::FailedToStart)
                Finished(*P, esBrokenOff, QProcess::CrashExit);
        });
        // Registered before start, so Forward and Run's loop see the port whatever start reports.
        FPorts.push_back(std::move(Port));
        Child.start();
        // The whole input is written and the channel closed, so the child reads its standard input
        // to end-of-file.
        Child.write(Job.Input);
        Child.closeWriteChannel();
    }

    // SIGPIPE stands for this process's closed output: the children, whose output is this
    // process, are stopped by SIGTERM.
    void Forward(int Signal)
    {
        // The first signal decides the run's stop status; later ones are still passed on.
        if (!FInterrupted)
            FInterrupted = Signal;
        for (const auto& P : FPorts)
            if (P->Process && P->Process->processId() > 0)
                ::kill(static_cast<pid_t>(P->Process->processId()),
                       Signal == SIGPIPE ? SIGTERM : Signal);
    }

    // The status of a child stopped by what stopped this run.
    int ChildStopped() const
    {
        // Compared with each port's status to tell a port ended by the run's signal from one that
        // failed; SIGPIPE counts as SIGTERM because that is what Forward sent the children.
        return StoppedExitStatus(FInterrupted == SIGPIPE ? SIGTERM : FInterrupted);
    }

    // Only whole lines are taken: a chunk {"a":1}\n{"b gives one event and leaves {"b in Pending
    // for the next read.
    void TakeOutput(TPort& P)
    {
        // Called again by Finished after the process may be gone.
        if (!P.Process)
            return;
        P.Pending += P.Process->readAllStandardOutput();
        for (qsizetype End; (End = P.Pending.indexOf('\n')) >= 0;) {
            const QByteArray Line = P.Pending.left(End);
            P.Pending.remove(0, End + 1);
            TakeEvent(P, Line);
        }
    }

    // A line that is not a JSON object yields an empty object and no known kind; it still marks a
    // change and, under --json, is passed on.
    void TakeEvent(TPort& P, const QByteArray& Line)
    {
        const QJsonObject Event = QJsonDocument::fromJson(Line).object();
        const QString Kind = Event.value(QLatin1String("event")).toString();
        // A child's result is kept, not forwarded. Its status defaults to esBrokenOff when
        // missing, and its records come from the first entry of "ports", keeping the current count
        // when absent.
        if (Kind == QLatin1String("result")) {
            const QJsonObject Port = Event.value(QLatin1String("ports")).toArray().at(0).toObject();
            P.HasResult = true;
            P.Status = Event.value(QLatin1String("status")).toInt(esBrokenOff);
            P.Message = Event.value(QLatin1String("message")).toString();
            P.Records = Port.value(QLatin1String("records")).toInt(P.Records);
            return; // this process gives the run's one result
        }
        if (Kind == QLatin1String("connected")) {
            P.State = TState::Connected;
        } else if (Kind == QLatin1String("progress")) {
            P.State = TState::Sending;
            P.Position = Event.value(QLatin1String("position")).toInt();
            P.SecondsLeft = Event.value(QLatin1String("seconds_left")).toInt();
            P.Records = Event.value(QLatin1String("records")).toInt();
        } else if (Kind == QLatin1String("written")) {
            P.Records = Event.value(QLatin1String("records")).toInt(P.Records);
        }
        FChanged = true;
        // Under --json every other line goes on to Output with its newline restored; in plain mode
        // off a terminal only the connection is printed.
        if (FOptions.Json)
            Emit(Line + '\n');
        else if (!FTerminal && Kind == QLatin1String("connected"))
            std::fprintf(FErrors, "%s: connected\n", qPrintable(P.Job.Port));
    }

    // Reached from the finished signal or from a failed start; a second call finds Process null
    // and does nothing.
    void Finished(TPort& P, int Code, QProcess::ExitStatus How)
    {
        if (!P.Process)
            return;
        // Drains what is left first, so a result line in the last chunk is still seen.
        TakeOutput(P);
        P.Stderr += P.Process->readAllStandardError();
        if (!P.HasResult) {
            // No word from the child: it died, or could not start at all.
            const bool Crashed = How == QProcess::CrashExit;
            // No result: a crash during a stop gets the stop status, any other crash esBrokenOff,
            // and a normal exit its own exit code.
            P.Status = Crashed && FInterrupted ? ChildStopped() : Crashed ? esBrokenOff : Code;
            P.Message = QString::fromLocal8Bit(P.Stderr).trimmed();
            if (P.Message.isEmpty())
                P.Message = P.Process->error() == QProcess::FailedToStart
                                ? QStringLiteral("cannot start %1: %2")
                                      .arg(P.Process->program(), P.Process->errorString())
                                : QStringLiteral("the exchange stopped; %1 went out")
                                      .arg(RecordsText(P.Records));
        }
        // The statuses under which 'auto' leaves a port out rather than report it.
        const bool NoBox =
            P.Status == esNoDevice || P.Status == esPortFailed || P.Status == esPortHeld;
        // A held port under 'auto' becomes Skipped; the same port named by hand becomes Failed.
        P.State = P.Status == esOk         ? TState::Done
                  : FOptions.Auto && NoBox ? TState::Skipped
                                           : TState::Failed;
        // Not deleted from inside its own signal: kept until the run is over.
        FEnded.push_back(std::move(P.Process));
        FChanged = true;
        // Plain mode prints each port's end, except ports left out.
        if (!FTerminal && !FOptions.Json && P.State != TState::Skipped)
            std::fprintf(FErrors, "%s: %s\n", qPrintable(P.Job.Port), qPrintable(StateText(P)));
    }

    QString StateText(const TPort& P) const
    {
        switch (P.State) {
        case TState::Starting:
            return QStringLiteral("connecting");
        case TState::Connected:
            return QStringLiteral("connected");
        case TState::Sending:
            return ProgressLine(P.Position, ProgressMaximum, P.SecondsLeft, 20);
        case TState::Done:
            return DoneText(P);
        case TState::Skipped:
            return QStringLiteral("no box answered");
        case TState::Failed:
            break;
        }
        // A failed port carrying the stop status is shown as stopped, with what it got.
        if (FInterrupted && P.Status == ChildStopped())
            return QStringLiteral("stopped, %1").arg(RecordsText(P.Records));
        return QStringLiteral("failed (%1)").arg(P.Status);
    }

    // On a terminal, one line per port, rewritten in place.
    void Draw()
    {
        // Cleared even off a terminal, so Run's loop does not call again until the next change.
        FChanged = false;
        if (!FTerminal)
            return;
        winsize Size{};
        const int Width = ::ioctl(::fileno(FErrors), TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0
                              ? Size.ws_col
                              : 80;
        int NameWidth = 0;
        for (const auto& P : FPorts)
            NameWidth = std::max<int>(NameWidth, static_cast<int>(P->Job.Port.size()));
        // Names are capped at 28 columns; a longer one shows as "..." and its last 25 characters.
        NameWidth = std::min(NameWidth, 28);
        QByteArray Out;
        // Moves the cursor up over the block drawn last, so the new lines overwrite it; the first
        // draw moves nothing.
        if (FDrawnLines > 0)
            Out += "\033[" + QByteArray::number(FDrawnLines) + "A";
        for (const auto& P : FPorts) {
            QString Name = P->Job.Port;
            if (Name.size() > NameWidth)
                Name = QStringLiteral("...") + Name.right(NameWidth - 3);
            // Kept inside the terminal's width: a wrapped line would throw the rewrite off.
            const QString Line =
                (Name.leftJustified(NameWidth) + QStringLiteral("  ") + StateText(*P))
                    .left(Width - 1);
            // Each line starts at column 0 and clears what an earlier, longer text left.
            Out += "\r\033[K" + Line.toLocal8Bit() + '\n';
        }
        FDrawnLines = static_cast<int>(FPorts.size());
        std::fwrite(Out.constData(), 1, static_cast<size_t>(Out.size()), FErrors);
        std::fflush(FErrors);
    }

    // Skipped ports are left out of the counts, the worst status and the JSON ports. The worst is
    // the highest status number.
    int Summary()
    {
        int Worst = esOk, Done = 0, Failed = 0, Stopped = 0;
        QJsonArray Ports;
        QStringList Lines;
        for (const auto& P : FPorts) {
            if (P->State == TState::Skipped)
                continue;
            Worst = std::max(Worst, P->Status);
            const bool WasStopped = FInterrupted && P->Status == ChildStopped();
            (P->State == TState::Done ? Done : WasStopped ? Stopped : Failed) += 1;
            Ports.append(ResultPort(P->Job.Port, P->Status, P->Records, P->Message));
            // On a terminal a done port's final line stays visible, so only plain output repeats
            // it.
            if (P->State == TState::Done) {
                if (!FTerminal) // the port's line above says it already
                    Lines << QStringLiteral("  %1: %2").arg(P->Job.Port, DoneText(*P));
                continue;
            }
            // The child's message names its port first; the line does already.
            QString Message = P->Message;
            if (Message.startsWith(P->Job.Port + QStringLiteral(": ")))
                Message.remove(0, P->Job.Port.size() + 2);
            // A stopped port's message stands alone; a failure gets its status first.
            if (!WasStopped)
                Message = QStringLiteral("failed (%1): %2").arg(P->Status).arg(Message);
            // Further lines of a message are indented by four spaces under the port.
            Lines << QStringLiteral("  %1: %2")
                         .arg(P->Job.Port, Message.replace(u'\n', QStringLiteral("\n    ")));
        }
        QString Message;
        // Every port was skipped, or there were none, so nothing answered.
        if (Done + Failed + Stopped == 0) {
            // Say why, so that a user outside the group that may open ports learns it here.
            QStringList Why;
            // Counted over all ports, which here are all skipped ones.
            const auto Held = std::count_if(FPorts.begin(), FPorts.end(),
                                            [](const auto& P) { return P->Status == esPortHeld; });
            if (Held > 0)
                Why << QStringLiteral("%1 held by another program").arg(Held);
            const auto Closed = std::find_if(FPorts.begin(), FPorts.end(), [](const auto& P) {
                return P->Status == esPortFailed;
            });
            // Quotes the message of the first port that could not be opened.
            if (Closed != FPorts.end())
                Why << QStringLiteral("%1 could not be opened (%2)")
                           .arg(std::count_if(
                               FPorts.begin(), FPorts.end(),
                               [](const auto& P) { return P->Status == esPortFailed; }))
                           .arg((*Closed)->Message);
            Worst = FInterrupted ? ChildStopped() : esNoDevice;
            Message =
                FInterrupted
                    ? QStringLiteral("stopped before any box answered")
                    : QStringLiteral("auto: no port answered the handshake") +
                          (Why.isEmpty() ? QString()
                                         : QStringLiteral("; ") + Why.join(QStringLiteral(", ")));
            std::fprintf(FErrors, "morvel-smsctl: %s\n", qPrintable(Message));
        } else {
            const int All = Done + Failed + Stopped;
            // Three boxes with two done and Done "written" give "3 boxes: 2 written, 1 failed".
            QString Head = QStringLiteral("%1 box%2: %3 %4, %5 failed")
                               .arg(All)
                               .arg(All == 1 ? "" : "es")
                               .arg(Done)
                               .arg(FOptions.Done)
                               .arg(Failed);
            // Adds ", N stopped by CAUSE", N being the ports that carry the stop status.
            if (FInterrupted) {
                Message = QStringLiteral("stopped by %1").arg(StopCause(FInterrupted));
                Head += QStringLiteral(", %1 %2").arg(Stopped).arg(Message);
            }
            Lines.prepend(QStringLiteral("morvel-smsctl: ") + Head);
            std::fprintf(FErrors, "%s\n", qPrintable(Lines.join(u'\n')));
        }
        std::fflush(FErrors);
        // Under --json the single result line follows the human summary on Errors.
        if (FOptions.Json)
            Emit(ResultLine(Worst, Message, Ports));
        // A closed standard output overrides the worst status.
        if (FInterrupted == SIGPIPE) {
            std::fprintf(FErrors,
                         "morvel-smsctl: standard output was closed; every exchange was stopped "
                         "and its port released\n");
            return StoppedExitStatus(SIGPIPE);
        }
        return Worst;
    }

    // What a box that succeeded got: its records for a write, the file for a read.
    QString DoneText(const TPort& P) const
    {
        // Done "read", Detail "into F/ttyUSB0.toml" and no records give "read into
        // F/ttyUSB0.toml".
        QString Text = FOptions.Done;
        if (!P.Job.Detail.isEmpty())
            Text += u' ' + P.Job.Detail;
        if (P.Records > 0)
            Text += QStringLiteral(", ") + RecordsText(P.Records);
        return Text;
    }

    // A reader gone (| head) stops the run as a signal would: the output it was for is lost.
    void Emit(const QByteArray& Text)
    {
        // An EPIPE on Output stops the children once, as a signal would, and leaves FInterrupted
        // at SIGPIPE.
        if ((std::fwrite(Text.constData(), 1, static_cast<size_t>(Text.size()), FOutput) !=
                 static_cast<size_t>(Text.size()) ||
             std::fflush(FOutput) != 0) &&
            errno == EPIPE && !FInterrupted)
            Forward(SIGPIPE);
    }

    TFleetOptions FOptions;
    FILE* FOutput;
    FILE* FErrors;
    bool FTerminal;
    // Live for the whole run; the summary walks them in job order.
    std::vector<std::unique_ptr<TPort>> FPorts;
    // Finished processes, kept until the fleet is destroyed.
    std::vector<std::unique_ptr<QProcess>> FEnded;
    // Lines of the last draw, which the next draw climbs over.
    int FDrawnLines = 0;
    // Zero until a signal or a closed output stops the run, then that first signal's number.
    int FInterrupted = 0;
    // Starts true so that the first round draws.
    bool FChanged = true;
};

} // namespace

int RunFleet(const std::vector<TFleetJob>& Jobs, const TFleetOptions& Options, FILE* Output,
             FILE* Errors)
{
    // A fresh fleet per call, so no state is carried from one run to the next.
    return TFleet(Options, Output, Errors).Run(Jobs);
}

QByteArray JsonLine(const QJsonObject& Object)
{
    return QJsonDocument(Object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray FleetEvent(const QString& Event, const QString& Port, QJsonObject Fields)
{
    // "event" and "port" overwrite any fields of the same names.
    Fields.insert(QLatin1String("event"), Event);
    Fields.insert(QLatin1String("port"), Port);
    return JsonLine(Fields);
}

QByteArray ResultLine(int Status, const QString& Message, const QJsonArray& Ports)
{
    return JsonLine({{QLatin1String("event"), QLatin1String("result")},
                     {QLatin1String("status"), Status},
                     {QLatin1String("message"), Message},
                     {QLatin1String("ports"), Ports}});
}

QJsonObject ResultPort(const QString& Port, int Status, int Records, const QString& Message)
{
    return {{QLatin1String("port"), Port},
            {QLatin1String("status"), Status},
            {QLatin1String("records"), Records},
            {QLatin1String("message"), Message}};
}
