/*
 * Parses the command line and runs one command: listing ports, reading, writing, comparing,
 * setting, printing the defaults, or diagnosing access. TCommands::Run checks the options against
 * the command and dispatches; a command that touches one box goes through the single TBoxSession,
 * while reading into a folder or writing to several ports is handed to RunFleet, which reruns this
 * program once per port with --child. RunSmsctl turns each exception into a message on Errors and
 * an exit status, then calls Finish, which in --json write and child mode prints the closing
 * result line even after a failure.
 */
#include "smsctl/smsctl.h"

#include "smsctl/box_session.h"
#include "smsctl/doctor.h"
#include "smsctl/fleet.h"

#include "core/box_texts.h"
#include "core/command_line.h"
#include "core/file_io.h"
#include "core/stop_signals.h"

#include "device/config_file.h"
#include "device/export_plan.h"
#include "device/items.h"
#include "serial/com_errors.h"
#include "serial/port_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

const char* const SmsctlUsage =
    "usage: morvel-smsctl [--json] COMMAND [ARGUMENT]...\n"
    "Back up, restore, compare and provision Morvel SMS relay controllers.\n"
    "\n"
    "  ports                         the serial ports, with what is known of USB adapters\n"
    "  read PORT [-o FILE]           read the box's configuration (to standard output)\n"
    "  read PORT... -o FOLDER        read several boxes at once, one file per port\n"
    "  write [--verify] PORT... FILE send FILE to the boxes at once; --verify reads back\n"
    "  set PORT KEY=VALUE...         change the named items of the box, keep the rest\n"
    "  diff A B                      the items that differ; A and B are files or ports\n"
    "  defaults [-o FILE]            the default configuration, each item explained\n"
    "  doctor [PORT]                 what keeps this user from the ports, and the fixes\n"
    "\n"
    "PORT is a path, a name from 'ports', or 'auto': for write and read -o FOLDER\n"
    "every port whose box answers, elsewhere the one port whose box answers. --json\n"
    "prints JSON on standard output (ports, read, diff, write). FILE - is standard\n"
    "input. Exit status: 0 done, 1 differences found, 2 bad command line, 3 bad or\n"
    "unwritable file, 4 port cannot be opened, 5 port held by another program, 6 no\n"
    "box answered, 7 the exchange broke off, 8 --verify found differences, 130/143\n"
    "stopped by SIGINT/SIGTERM; for several ports the worst of theirs; doctor: 1 a\n"
    "check found a problem that blocks.\n";

namespace {

const QString Auto = QStringLiteral("auto");

// Never returns, so the cases of Run's option switch need no break after it.
[[noreturn]] void Usage(const QString& What)
{
    throw ESmsctl(esUsage, What + QStringLiteral("\nTry morvel-smsctl --help."));
}

// The listed ports; the entries left out because their names cannot be carried go to
// Unlisted when given.
QStringList ListPorts(QList<TUnlistedPort>* Unlisted = nullptr)
{
    // Entries the enumeration leaves out go to the third callback; a failed enumeration becomes
    // esPortFailed.
    QStringList Ports;
    try {
        EnumSerialPorts([&](const QString& Port) { Ports << Port; }, {},
                        [Unlisted](const TUnlistedPort& Entry) {
                            if (Unlisted)
                                Unlisted->append(Entry);
                        });
    } catch (const Exception& Error) {
        throw ESmsctl(esPortFailed, Error.Message());
    }
    return Ports;
}

// A name from the port list stands for its path; a path stays as given.
QString ResolvePort(const QString& Name)
{
    // Every resolved port is checked; a path that is not a serial port is refused with the reason
    // NotASerialPort gives.
    const auto Checked = [](const QString& Path) {
        if (const QString Why = NotASerialPort(Path); !Why.isEmpty())
            throw ESmsctl(esPortFailed, QStringLiteral("%1: %2").arg(Path, Why));
        return Path;
    };
    const QString Device = PortDeviceName(Name);
    // A name that PortDeviceName leaves unchanged is taken as a path.
    if (Device == Name)
        return Checked(Name);
    // Listed ports are matched by file name before the device name is tried.
    for (const QString& Port : ListPorts())
        if (QFileInfo(Port).fileName() == Name)
            return Checked(Port);
    if (IsCharacterDevice(Device))
        return Checked(Device);
    throw ESmsctl(esPortFailed,
                  QStringLiteral("%1: no such port (morvel-smsctl ports lists them)").arg(Name));
}

// diff takes files and ports alike: a port is "auto", a device node, or a name from the list.
bool NamesPort(const QString& Arg)
{
    if (Arg == Auto)
        return true;
    // A device node given to diff must be a serial port; any other is refused as a file error,
    // since diff would otherwise load it as a file.
    if (IsCharacterDevice(Arg)) {
        if (const QString Why = NotASerialPort(Arg); !Why.isEmpty())
            throw ESmsctl(esFile, QStringLiteral("%1: %2, nor a configuration file").arg(Arg, Why));
        return true;
    }
    // Existing files, anything with a slash and "-" are files without consulting the list; a bare
    // name matches listed ports only, and an unknown one falls to loading as a file, which reports
    // it.
    if (QFileInfo::exists(Arg) || Arg.contains(u'/') || Arg == QLatin1String("-"))
        return false;
    for (const QString& Port : ListPorts())
        if (QFileInfo(Port).fileName() == Arg)
            return true;
    return false;
}

class TCommands
{
public:
    TCommands(FILE* Output, FILE* Errors) : FOutput(Output), FErrors(Errors), FSession(Errors) {}

    // --help and --version answer before any command is checked. A command must be known, and -o,
    // --verify and --json only with the commands that take them; each misuse ends in Usage.
    int Run(const QStringList& Args)
    {
        // --child: run by a fleet as one of its children (not in the help text).
        const QCommandLineOption Json(QStringLiteral("json")), Child(QStringLiteral("child")),
            Help(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
            Version(QStringLiteral("version")), Verify(QStringLiteral("verify")),
            Output({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("FILE"));
        QCommandLineParser Parser;
        const TOptionFault Fault =
            ParseOptions(Parser, {Json, Child, Help, Version, Output, Verify}, Args);
        switch (Fault.Kind) {
        case TOptionFault::None:
            break;
        case TOptionFault::Unknown:
            Usage(QStringLiteral("unknown option \"%1\"").arg(Fault.Option));
        case TOptionFault::NoValue:
            Usage(Fault.Option + QStringLiteral(" needs a file name"));
        case TOptionFault::ValueGiven:
            Usage(Fault.Option + QStringLiteral(" takes no value"));
        }
        if (Parser.isSet(Help)) {
            std::fputs(SmsctlUsage, FOutput);
            return esOk;
        }
        if (Parser.isSet(Version)) {
            std::fprintf(FOutput, "morvel-smsctl %s\n", MORVEL_VERSION);
            return esOk;
        }
        FJson = Parser.isSet(Json);
        FChild = Parser.isSet(Child);
        if (Parser.isSet(Output))
            FOutputFile = Parser.value(Output);
        FVerify = Parser.isSet(Verify);
        QStringList Operands = Parser.positionalArguments();
        if (Operands.isEmpty())
            Usage(QStringLiteral("a command is needed"));
        const QString Command = Operands.takeFirst();
        const auto Is = [&](const char* Name) { return Command == QLatin1String(Name); };
        if (!QStringList{"ports", "read", "write", "diff", "defaults", "doctor", "set"}.contains(
                Command))
            Usage(QStringLiteral("unknown command \"%1\"").arg(Command));
        // -o is taken only by read and defaults.
        if (FOutputFile && !Is("read") && !Is("defaults"))
            Usage(QStringLiteral("-o is not an option of %1").arg(Command));
        if (FVerify && !Is("write"))
            Usage(QStringLiteral("--verify is not an option of %1").arg(Command));
        // A --json write ends with its result line whatever stops it; a fleet's child likewise.
        FResultDue = FChild || (FJson && Is("write"));
        if (FJson && (Is("set") || Is("defaults")))
            Usage(QStringLiteral("--json is for ports, read, diff and write"));
        if (Is("ports"))
            return Ports(Operands);
        if (Is("read"))
            return Read(Operands);
        if (Is("write"))
            return Write(Operands);
        if (Is("diff"))
            return Diff(Operands);
        if (Is("defaults"))
            return Defaults(Operands);
        if (Is("doctor"))
            return RunDoctor(Operands, FOutput);
        // The command list was checked above, so what remains is set.
        return Set(Operands);
    }

    // The last line of a --json write and of every command a fleet runs as its child: the
    // exit status, the message and the records the box got. Never throws.
    void Finish(int Status, const QString& Message) noexcept
    {
        // Only a --json write or a fleet child prints it; everything else ends without a result
        // line.
        if (!FResultDue)
            return;
        // A thrown error's message wins; a failure returned as a status, such as a failed verify,
        // uses FResultMessage.
        const QString& Said = Message.isEmpty() ? FResultMessage : Message;
        try {
            // Before any connection the session has no port, so the name given on the command line
            // is used.
            const QString Name = FSession.Port().isEmpty() ? FResultPort : FSession.Port();
            Line(ResultLine(Status, Said,
                            {ResultPort(Name, Status, FSession.RecordsWritten(), Said)}));
        } catch (...) {
            // The status still tells.
        }
    }

private:
    // The file or folder "-o FILE" / "--output FILE" / "--output=FILE" names, as given.
    std::optional<QString> TakeOutput() const { return FOutputFile; }

    // Any count but Count is a usage error.
    static void TakeOperands(const QStringList& Args, int Count, const char* Names)
    {
        if (Args.size() != Count)
            Usage(QStringLiteral("usage: morvel-smsctl %1").arg(QLatin1String(Names)));
    }

    static void TakeOperands(const QStringList& Args, int Least, int Most, const char* Names)
    {
        // The count is clamped into [Least, Most] and compared: with 2 and 5, one operand clamps
        // to 2 and fails, three stay 3 and pass. Callers give Most as max(size, Least) to mean no
        // upper limit.
        TakeOperands(Args, static_cast<int>(std::clamp<qsizetype>(Args.size(), Least, Most)),
                     Names);
    }

    // Friendly progress lines only for a user at a terminal, never in a child.
    bool Interactive() const { return !FChild && ::isatty(::fileno(FErrors)); }

    void Line(const QByteArray& Text)
    {
        if (std::fwrite(Text.constData(), 1, static_cast<size_t>(Text.size()), FOutput) ==
                static_cast<size_t>(Text.size()) &&
            std::fflush(FOutput) == 0)
            return;
        // main ignores SIGPIPE, so a closed reader shows here as EPIPE rather than ending the
        // process.
        if (errno != EPIPE)
            throw ESmsctl(esFile, QStringLiteral("standard output: %1")
                                      .arg(QString::fromLocal8Bit(std::strerror(errno))));
        // The reader has gone (| head): an exchange under way ends between records and releases
        // its port, as for Ctrl+C; with none, there is nothing left to do.
        if (!StopForClosedOutput())
            throw ESmsctl(static_cast<TExitStatus>(StoppedExitStatus(SIGPIPE)),
                          QStringLiteral("standard output was closed"));
    }

    // The ports a command names, each once, as paths; 'auto' stands for every listed port.
    QStringList ExpandPorts(const QStringList& Names, bool& FromAuto)
    {
        QStringList Ports, Devices;
        // With 'auto' anywhere among the names, a port found twice is dropped quietly; otherwise
        // naming one device twice is a usage error.
        FromAuto = Names.contains(Auto);
        for (const QString& Name : Names) {
            const QStringList These = Name == Auto ? ListPorts() : QStringList{ResolvePort(Name)};
            for (const QString& Port : These) {
                // /dev/serial/by-id/... and /dev/ttyUSB0 are one device.
                const QString Device = QFileInfo(Port).canonicalFilePath();
                // A path with no canonical form is compared as given. "auto /dev/ttyUSB0"
                // therefore yields ttyUSB0 once.
                if (!Devices.contains(Device.isEmpty() ? Port : Device)) {
                    Ports << Port;
                    Devices << (Device.isEmpty() ? Port : Device);
                } else if (!FromAuto) {
                    Usage(QStringLiteral("%1 is named twice; a port takes one exchange at a time")
                              .arg(Name));
                }
            }
        }
        // Only an 'auto' that lists nothing can leave this empty, since each other name resolves
        // to a port or throws.
        if (Ports.isEmpty())
            throw ESmsctl(esNoDevice,
                          QStringLiteral("auto: no port is listed (morvel-smsctl ports)"));
        return Ports;
    }

    // 'auto' probes every listed port by connecting and disconnecting; exactly one must answer.
    // None is esNoDevice, several is a usage error naming them.
    void Connect(const QString& Port)
    {
        if (Port != Auto) {
            FSession.Connect(ResolvePort(Port));
            return;
        }
        QStringList Answering;
        for (const QString& Candidate : ListPorts()) {
            try {
                FSession.Connect(Candidate);
                FSession.Disconnect();
                Answering << Candidate;
            } catch (const ESmsctl&) {
                // Not a relay controller, or not free: auto takes only what answers. A stop
                // signal ends the search.
                if (TStopSignals::Caught())
                    throw;
            }
        }
        if (Answering.isEmpty())
            throw ESmsctl(esNoDevice, QStringLiteral("auto: no port answered the handshake"));
        if (Answering.size() > 1)
            throw ESmsctl(esUsage, QStringLiteral("auto: %1 ports answered (%2); name one")
                                       .arg(Answering.size())
                                       .arg(Answering.join(QStringLiteral(", "))));
        // The probe disconnected, so the one that answered is connected again for the command.
        FSession.Connect(Answering.first());
    }

    // The session is disconnected once the read is done, so a diff of two ports opens one at a
    // time.
    TItemStore ReadBox(const QString& Port)
    {
        Connect(Port);
        const TItemStore Items = FSession.Read();
        FSession.Disconnect();
        return Items;
    }

    void Emit(const QByteArray& Text, const std::optional<QString>& Path)
    {
        // No path, or "-", means standard output through Line; anything else goes to
        // WriteFileSafely.
        if (Path && *Path != QLatin1String("-")) {
            WriteFileSafely(*Path, Text);
            return;
        }
        Line(Text);
    }

    int Ports(const QStringList& Args)
    {
        TakeOperands(Args, 0, "no argument");
        QList<TUnlistedPort> Unlisted;
        // Ports whose names cannot be carried are not listed, only warned about.
        const QStringList Listed = ListPorts(&Unlisted);
        for (const TUnlistedPort& Entry : Unlisted)
            std::fprintf(FErrors, "morvel-smsctl: warning: %s\n", qPrintable(Entry.Why));
        if (FJson) {
            QJsonArray Ports;
            for (const QString& Port : Listed)
                Ports.append(QJsonObject{{QLatin1String("path"), Port},
                                         {QLatin1String("facts"),
                                          QJsonArray::fromStringList(DescribeSerialPort(Port).split(
                                              u'\n', Qt::SkipEmptyParts))}});
            Line(JsonLine({{QLatin1String("ports"), Ports}}));
            return esOk;
        }
        // One port a line: its path, then what the system knows of it, tab-separated.
        for (const QString& Port : Listed) {
            const QString Facts = DescribeSerialPort(Port);
            std::fprintf(FOutput, "%s\n",
                         qPrintable(Facts.isEmpty()
                                        ? Port
                                        : Port + u'\t' + QString(Facts).replace(u'\n', u'\t')));
        }
        return esOk;
    }

    int Read(QStringList Args)
    {
        std::optional<QString> Output = TakeOutput();
        // Plain `read P` prints the file text; `--json read P` puts the configuration in the JSON
        // object; `--json read P -o f` writes f and names it in the JSON.
        if (FJson && !FChild && Output == QStringLiteral("-"))
            Output.reset(); // standard output carries the JSON document, the configuration in it
        // Any number of ports, at least one.
        TakeOperands(Args, 1, static_cast<int>(std::max<qsizetype>(Args.size(), 1)),
                     "read PORT [-o FILE], or read PORT... -o FOLDER");
        // Folder mode needs -o to name an existing folder.
        const bool Folder = Output && QFileInfo(*Output).isDir();
        if (Args.size() > 1 && !Folder)
            Usage(QStringLiteral(
                "several ports need -o FOLDER, an existing folder to hold one file per port"));
        // Several ports or 'auto' go to a fleet; a single named port with a folder is read here
        // into that folder's file.
        if (Folder && (Args.size() > 1 || Args[0] == Auto))
            return ReadFleet(Args, *Output);
        // Named in the result line if the read fails before a connection.
        FResultPort = Args[0];
        const std::optional<QString> Target =
            Folder ? std::optional(FolderFile(*Output, ResolvePort(Args[0]), {})) : Output;
        const TItemStore Items = ReadBox(Args[0]);
        // Under plain --json with no target the configuration travels only inside the JSON object.
        if (!FJson || FChild || Target)
            Emit(FormatConfigFile(Items, false), Target);
        if (FJson && !FChild) {
            QJsonObject Result{{QLatin1String("port"), FSession.Port()}};
            if (Target)
                Result.insert(QLatin1String("file"), *Target);
            else
                Result.insert(QLatin1String("configuration"), ConfigJson(Items));
            Line(JsonLine(Result));
        }
        return esOk;
    }

    // One file per port in Folder, named after the port: "ttyUSB0.toml", "ttyUSB0-2.toml" when
    // two ports share a name.
    static QString FolderFile(const QString& Folder, const QString& Port, const QStringList& Taken)
    {
        // With "ttyUSB0.toml" already taken, the next ttyUSB0 gets "ttyUSB0-2.toml", then "-3",
        // and so on.
        const QString Base = QFileInfo(Port).fileName();
        QString Name = Base + QStringLiteral(".toml");
        for (int N = 2; Taken.contains(Name); ++N)
            Name = QStringLiteral("%1-%2.toml").arg(Base).arg(N);
        return QDir(Folder).filePath(Name);
    }

    int ReadFleet(const QStringList& Names, const QString& Folder)
    {
        bool FromAuto = false;
        std::vector<TFleetJob> Jobs;
        QStringList Taken;
        // Taken holds the file names given so far, so ports with one base name in different
        // folders get separate files.
        for (const QString& Port : ExpandPorts(Names, FromAuto)) {
            const QString File = FolderFile(Folder, Port, Taken);
            Taken << QFileInfo(File).fileName();
            // "--" keeps a port name that starts with a dash from being read as an option by the
            // child.
            const QStringList Child{QStringLiteral("read"), QStringLiteral("-o"), File,
                                    QStringLiteral("--"), Port};
            Jobs.push_back({Port, Child, {}, QStringLiteral("into ") + File});
        }
        return RunFleet(Jobs, {.Json = FJson, .Auto = FromAuto, .Done = QStringLiteral("read")},
                        FOutput, FErrors);
    }

    int Write(QStringList Args)
    {
        const bool Verify = FVerify;
        TakeOperands(Args, 2, static_cast<int>(std::max<qsizetype>(Args.size(), 2)),
                     "write [--verify] PORT... FILE");
        // The last operand is the file; everything before it names ports.
        const QString File = Args.takeLast();
        // Only a single-port write has a port to name in its own result line.
        FResultPort = Args.size() == 1 ? Args[0] : QString();
        // The whole file is checked before a port is touched: a bad file sends nothing. A text
        // longer than its field is sent whole: a box holds such texts, and its backup must
        // restore them.
        const bool Fleet = Args.size() > 1 || Args[0] == Auto;
        bool FromAuto = false;
        // Named ports are resolved, and 'auto' expanded, before the file is loaded; no port is
        // connected until after both.
        const QStringList Ports = Fleet ? ExpandPorts(Args, FromAuto) : Args;
        TItemStore Items;
        const QStringList Warnings =
            LoadFile(File, Items, {.Complete = true, .Sendable = true, .Limited = false});
        // A child stays quiet because the parent has already warned about the same file.
        if (!FChild)
            for (const QString& Warning : Warnings)
                std::fprintf(FErrors, "morvel-smsctl: warning: %s\n", qPrintable(Warning));
        // A single named port is written in this process.
        if (!Fleet)
            return WriteBox(Args[0], Items, Verify, File);

        // Finish stays silent; the fleet's summary prints the run's result line instead.
        FResultDue = false; // the fleet gives the run's result
        // The children get the file as checked here, through a pipe: read once, the same for all.
        const QByteArray Text = FormatConfigFile(Items, false);
        std::vector<TFleetJob> Jobs;
        for (const QString& Port : Ports) {
            QStringList Command{QStringLiteral("write")};
            if (Verify)
                Command << QStringLiteral("--verify");
            // Each child runs "write [--verify] -- PORT -" and reads the checked text from its
            // standard input.
            Jobs.push_back(
                {Port, Command << QStringLiteral("--") << Port << QStringLiteral("-"), Text, {}});
        }
        return RunFleet(Jobs,
                        {.Json = FJson,
                         .Auto = FromAuto,
                         .Done = Verify ? QStringLiteral("verified") : QStringLiteral("written")},
                        FOutput, FErrors);
    }

    void Event(const QString& Kind, const QJsonObject& Fields = {})
    {
        // Events go out only under --json; they carry the session's port.
        if (FJson)
            Line(FleetEvent(Kind, FSession.Port(), Fields));
    }

    // Emits "connected", then "progress" as the session reports it, "written" with the count sent,
    // and under --verify "verified" with the differences; a fleet parent reads exactly these.
    int WriteBox(const QString& Port, const TItemStore& Items, bool Verify, const QString& File)
    {
        Connect(Port);
        Event(QStringLiteral("connected"));
        FSession.OnProgress = [this](int Position, int SecondsLeft, int Records) {
            Event(QStringLiteral("progress"), {{QLatin1String("position"), Position},
                                               {QLatin1String("maximum"), ProgressMaximum},
                                               {QLatin1String("seconds_left"), SecondsLeft},
                                               {QLatin1String("records"), Records},
                                               {QLatin1String("total"), ItemCount}});
        };
        FSession.Write(Items);
        Event(QStringLiteral("written"), {{QLatin1String("records"), FSession.RecordsWritten()}});
        if (Interactive())
            std::fprintf(FErrors, "%s: configuration written\n", qPrintable(FSession.Port()));
        if (!Verify) {
            FSession.Disconnect();
            return esOk;
        }
        // What was sent is compared as the box would store it, not as the file wrote it.
        const TItemStore Sent = AsStoredByBox(Items), Held = FSession.Read();
        FSession.Disconnect();
        const auto Differences = CompareItems(Sent, Held);
        Event(QStringLiteral("verified"),
              {{QLatin1String("differences"),
                DifferencesJson(Differences, Sent, Held, "sent", "holds")}});
        if (Differences.empty()) {
            if (Interactive())
                std::fprintf(FErrors, "%s: verified, the box holds the file\n",
                             qPrintable(FSession.Port()));
            return esOk;
        }
        std::fprintf(FErrors, "morvel-smsctl: %s: the box holds something else than %s:\n",
                     qPrintable(FSession.Port()), qPrintable(File));
        QStringList Keys;
        for (const TItemDifference& D : Differences)
            Keys << D.Key;
        // Returned as a status rather than thrown, so Finish's result line takes this message with
        // the keys that differ.
        FResultMessage = QStringLiteral("%1: the box holds something else than %2 in %3")
                             .arg(FSession.Port(), File, Keys.join(QStringLiteral(", ")));
        for (const TItemDifference& D : Differences)
            std::fprintf(FErrors, "  %s: sent %s, holds %s\n", qPrintable(D.Key),
                         qPrintable(D.Left), qPrintable(D.Right));
        return esVerifyFailed;
    }

    TItemStore Load(const QString& Source)
    {
        // Either argument of diff may be a port, which is read, or a file.
        if (NamesPort(Source))
            return ReadBox(Source);
        // A backup holds what the box holds, texts longer than their fields included.
        TItemStore Items;
        LoadFile(Source, Items, {.Limited = false});
        return Items;
    }

    // A pipe is read only as standard input, where it cannot be mistaken for a port or wait
    // for a writer before the exchange: the refusal says how.
    static QStringList LoadFile(const QString& Path, TItemView& Items, const TConfigRules& Rules)
    {
        try {
            return LoadConfigFile(Path, Items, Rules);
        } catch (const EConfigFile& Error) {
            // A FIFO given by path gets a hint to pass it as "-" instead; any other error is
            // rethrown as it was.
            if (struct stat Info = {}; Path != QLatin1String("-") &&
                                       ::stat(QFile::encodeName(Path).constData(), &Info) == 0 &&
                                       S_ISFIFO(Info.st_mode))
                throw EConfigFile(Error.Message() +
                                  QStringLiteral("; give - and redirect it to standard input"));
            throw;
        }
    }

    // [{"key": K, "a": value, "b": value}...], the values as JSON.
    static QJsonArray DifferencesJson(const std::vector<TItemDifference>& Differences,
                                      const TItemView& Left, const TItemView& Right,
                                      const char* LeftName, const char* RightName)
    {
        QJsonArray List;
        // Each value is turned to JSON from its own side's store under the given names.
        for (const TItemDifference& D : Differences)
            List.append(QJsonObject{{QLatin1String("key"), D.Key},
                                    {QLatin1String(LeftName), ConfigValueJson(D.Key, Left)},
                                    {QLatin1String(RightName), ConfigValueJson(D.Key, Right)}});
        return List;
    }

    int Diff(const QStringList& Args)
    {
        TakeOperands(Args, 2, "diff A B");
        // Left is loaded before Right; for two ports each read disconnects before the next starts.
        const TItemStore Left = Load(Args[0]), Right = Load(Args[1]);
        const auto Differences = CompareItems(Left, Right);
        if (FJson) {
            Line(JsonLine({{QLatin1String("a"), Args[0]},
                           {QLatin1String("b"), Args[1]},
                           {QLatin1String("differences"),
                            DifferencesJson(Differences, Left, Right, "a", "b")}}));
            return Differences.empty() ? esOk : esDiffer;
        }
        // No differences print nothing and return esOk; any give a diff-like listing and esDiffer.
        if (Differences.empty())
            return esOk;
        std::fprintf(FOutput, "--- %s\n+++ %s\n", qPrintable(Args[0]), qPrintable(Args[1]));
        for (const TItemDifference& D : Differences)
            std::fprintf(FOutput, "-%s = %s\n+%s = %s\n", qPrintable(D.Key), qPrintable(D.Left),
                         qPrintable(D.Key), qPrintable(D.Right));
        return esDiffer;
    }

    // Reads the box, changes the named items and writes all of them back. Every assignment
    // is checked before anything is sent.
    int Set(QStringList Args)
    {
        TakeOperands(Args, 2, static_cast<int>(std::max<qsizetype>(Args.size(), 2)),
                     "set PORT KEY=VALUE...");
        const QString Port = Args.takeFirst();
        QSet<QString> Keys;
        TItemStore Check;
        for (const QString& Assignment : Args) {
            // The key is the text before the first '='.
            const QString Key = Assignment.section(u'=', 0, 0);
            if (Keys.contains(Key))
                Usage(QStringLiteral("%1 is given twice").arg(Key));
            Keys.insert(Key);
            // Each assignment is first tried on a scratch store, so a bad one fails as a usage
            // error before the box is touched.
            try {
                AssignConfigValue(Assignment, Check);
            } catch (const EConfigFile& Error) {
                throw ESmsctl(esUsage, Error.Message());
            }
        }
        Connect(Port);
        TItemStore Items = FSession.Read();
        // Applied again to what the box holds; the whole store is then written back.
        for (const QString& Assignment : Args)
            AssignConfigValue(Assignment, Items);
        FSession.Write(Items);
        FSession.Disconnect();
        if (Interactive())
            std::fprintf(FErrors, "%s: %lld item%s changed, configuration written\n",
                         qPrintable(FSession.Port()), static_cast<long long>(Args.size()),
                         Args.size() == 1 ? "" : "s");
        return esOk;
    }

    int Defaults(const QStringList& Args)
    {
        const std::optional<QString> Output = TakeOutput();
        TakeOperands(Args, 0, "defaults [-o FILE]");
        // An empty store, formatted with the second argument true.
        Emit(FormatConfigFile(TItemStore(), true), Output);
        return esOk;
    }

    FILE* FOutput;
    FILE* FErrors;
    // One session for the process: every command that talks to a box goes through it, and Finish
    // reads its port and record count.
    TBoxSession FSession;
    bool FJson = false;
    bool FChild = false; // run by a fleet: JSON lines, a result, no warnings of its own
    bool FVerify = false;
    // Set only when -o was given.
    std::optional<QString> FOutputFile;
    bool FResultDue = false; // Finish prints the result line
    // The port as named on the command line, used while the session has none.
    QString FResultPort;
    QString FResultMessage; // what the result says of a failure that is no exception
};

} // namespace

int RunSmsctl(const QStringList& Args, FILE* Output, FILE* Errors)
{
    // Exceptions from Run stop here: ESmsctl keeps its own status, configuration and file errors
    // become esFile, and serial-port and other standard exceptions become esBrokenOff.
    TCommands Commands(Output, Errors);
    int Status = esOk;
    QString Message;
    try {
        Status = Commands.Run(Args);
    } catch (const ESmsctl& Error) {
        Message = Error.Message();
        Status = Error.Status();
    } catch (const EConfigFile& Error) {
        Message = Error.Message();
        Status = esFile;
    } catch (const EFileIo& Error) {
        Message = Error.Message();
        Status = esFile;
    } catch (const EComPort& Error) {
        Message = ErrorReportText(Error);
        Status = esBrokenOff;
    } catch (const std::exception& Error) {
        Message = ExceptionMessage(Error);
        Status = esBrokenOff;
    }
    // A normal return has no message; any caught error is printed once, on Errors.
    if (!Message.isEmpty())
        std::fprintf(Errors, "morvel-smsctl: %s\n", qPrintable(Message));
    // Called after success and failure alike, so a --json write or a child always ends with its
    // result line.
    Commands.Finish(Status, Message);
    return Status;
}
