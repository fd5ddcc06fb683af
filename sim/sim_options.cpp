/*
 * Turns the simulator's argument list into a TSimCommandLine and defines the help text and default
 * port folder. Arguments pass through a QCommandLineParser as Latin-1 so each byte arrives
 * unchanged. Numeric options are checked by Number against an upper bound, and --bad-line values
 * are unescaped with UnescapeValue. After parsing, the name and option combinations are checked,
 * and every error is raised as ESimError with the option's name in its message.
 */
#include "sim/sim_options.h"

#include "core/command_line.h"
#include "serial/port_list.h"

#include <QFile>

#include <charconv>

// The text printed by --help after a first line naming the program.
const char* const SimUsage =
    "A relay controller on a pseudo-terminal, registered as DIR/NAME.\n"
    "  --device TTY         serve the existing TTY instead (raw, 9600 8N1, CLOCAL), e.g. the far\n"
    "                       end of a null-modem cable; when it hangs up (unplugged), wait for it\n"
    "                       to come back\n"
    "  --register PORT      with --device: link DIR/NAME to PORT, the port the tool opens\n"
    "                       (without it nothing is registered)\n"
    "  --dir DIR            folder of the port link (default $XDG_RUNTIME_DIR/serial,\n"
    "                       or /tmp/serial-UID)\n"
    "  --name NAME          name of the port link (default relay-sim)\n"
    "  --state FILE         load the configuration from FILE (as morvel-smsctl writes\n"
    "                       it; items left out keep their defaults), save it after\n"
    "                       each export\n"
    "  --log FILE           log to FILE instead of stderr\n"
    "  --quiet              no log on stderr\n"
    "  --print-port         print the link path (empty when none) and the pts or device path\n"
    "                       on stdout once ready\n"
    "  --paced              send one byte per 9600-baud byte time (1.04 ms)\n"
    "  --no-answer          ignore the connect request\n"
    "  --late-answer MS     answer the connect request after MS ms\n"
    "  --cr-before-answer   answer 0x0D \"1\" in one write\n"
    "  --bad-line N=TEXT    send TEXT as line N on a read (\\\\, \\xHH, \\r, \\n, \\t, \\0)\n"
    "  --hangup-after N     close the port and exit after N bytes of an export\n"
    "  --on-hangup CMD      run CMD with /bin/sh at that point first (on a device, the wiring's\n"
    "                       own way to pull the plug)\n"
    "  --export-timeout MS  abandon an export silent for MS ms (default 10000; 0 never)\n"
    "  --help               this text\n"
    "  --version            the version\n";

namespace {
std::int64_t Number(const std::string& Option, const std::string& Text, std::int64_t Max)
{
    std::int64_t Value = -1;
    // from_chars does not accept a leading '+', and a '-' is parsed but then refused by the Value
    // < 0 test, so only plain digits within 0 to Max are accepted.
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() || Value < 0 ||
        Value > Max)
        throw ESimError(Option + ": \"" + Text + "\" is not a number from 0 to " +
                        std::to_string(Max));
    return Value;
}

void BadLine(TSimOptions& Sim, const std::string& Text)
{
    const size_t Equals = Text.find('=');
    if (Equals == std::string::npos)
        throw ESimError("--bad-line: expected N=TEXT, not \"" + Text + "\"");
    const auto Line = static_cast<int>(Number("--bad-line", Text.substr(0, Equals), ItemCount));
    if (Line < 1)
        throw ESimError("--bad-line: lines are 1 to 59");
    try {
        // A line given twice keeps the last text.
        Sim.BadLines[Line] = UnescapeValue(Text.substr(Equals + 1));
    } catch (const ESimError& Error) {
        throw ESimError(std::string("--bad-line: ") + Error.what());
    }
}
} // namespace

TSimCommandLine ParseSimCommandLine(const std::vector<std::string>& Args)
{
    // Millisecond options are capped at one day and multiplied by 1000 into microseconds, so the
    // product cannot overflow an int64.
    constexpr std::int64_t MaxMs = 24LL * 3600 * 1000;
    // Arguments are bytes: Latin-1 carries each byte through the parser as one character and
    // back, so a file name or a --bad-line text that is no UTF-8 arrives exactly.
    QStringList Arguments;
    for (const std::string& Arg : Args)
        Arguments << QString::fromLatin1(Arg.data(), static_cast<qsizetype>(Arg.size()));
    const auto Option = [](const char* Name, const char* Value = "") {
        return QCommandLineOption(QLatin1String(Name), {}, QLatin1String(Value));
    };
    QCommandLineParser Parser;
    const TOptionFault Fault = ParseOptions(
        Parser,
        {Option("dir", "DIR"), Option("name", "NAME"), Option("state", "FILE"),
         Option("log", "FILE"), Option("device", "TTY"), Option("register", "PORT"),
         Option("on-hangup", "CMD"), Option("quiet"), Option("print-port"), Option("paced"),
         Option("no-answer"), Option("late-answer", "MS"), Option("cr-before-answer"),
         Option("bad-line", "N=TEXT"), Option("hangup-after", "N"), Option("export-timeout", "MS"),
         QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
         Option("version")},
        Arguments);
    // The option as written is kept in Latin-1 so the error message shows its bytes unchanged.
    const std::string Written = Fault.Option.toLatin1().toStdString();
    switch (Fault.Kind) {
    case TOptionFault::None:
        break;
    case TOptionFault::Unknown:
        throw ESimError("unknown option " + Written);
    case TOptionFault::NoValue:
        throw ESimError(Written + " needs a value");
    case TOptionFault::ValueGiven:
        throw ESimError(Written + " takes no value");
    }
    if (!Parser.positionalArguments().isEmpty())
        throw ESimError("unexpected argument " +
                        Parser.positionalArguments().first().toLatin1().toStdString());

    const auto Set = [&](const char* Name) { return Parser.isSet(QLatin1String(Name)); };
    const auto Value = [&](const char* Name, std::string& Into) {
        // An option that was not given leaves the field's default alone, so Name stays
        // "relay-sim".
        if (Set(Name))
            Into = Parser.value(QLatin1String(Name)).toLatin1().toStdString();
    };
    const auto Count = [&](const char* Name, std::int64_t Max) {
        return Number(std::string("--") + Name,
                      Parser.value(QLatin1String(Name)).toLatin1().toStdString(), Max);
    };
    TSimCommandLine Line;
    Value("dir", Line.Dir);
    Value("name", Line.Name);
    Value("state", Line.StateFile);
    Value("log", Line.LogFile);
    Value("device", Line.Device);
    Value("register", Line.Register);
    Value("on-hangup", Line.OnHangup);
    Line.Quiet = Set("quiet");
    Line.PrintPort = Set("print-port");
    Line.Paced = Set("paced");
    Line.Sim.NoAnswer = Set("no-answer");
    Line.Sim.CrBeforeAnswer = Set("cr-before-answer");
    if (Set("late-answer"))
        Line.Sim.LateAnswerUs = Count("late-answer", MaxMs) * 1000;
    for (const QString& Text : Parser.values(QStringLiteral("bad-line")))
        BadLine(Line.Sim, Text.toLatin1().toStdString());
    if (Set("hangup-after"))
        Line.Sim.HangupAfter = Count("hangup-after", 1LL << 40);
    if (Set("export-timeout"))
        Line.Sim.ExportTimeoutUs = Count("export-timeout", MaxMs) * 1000;
    Line.Help = Set("help");
    Line.Version = Set("version");
    // The name becomes one file inside Dir, so "", ".", ".." and anything with a slash are
    // refused.
    if (Line.Name.empty() || Line.Name == "." || Line.Name == ".." ||
        Line.Name.find('/') != std::string::npos)
        throw ESimError("--name: \"" + Line.Name + "\" is not a file name");
    if (!Line.Register.empty() && Line.Device.empty())
        throw ESimError("--register needs --device: a pseudo-terminal registers itself");
    // The default folder is filled in only after the checks, and only when --dir was not given or
    // was empty.
    if (Line.Dir.empty())
        Line.Dir = DefaultPortFolder();
    return Line;
}

// encodeName turns the folder into the local file-name encoding used for file system calls.
std::string DefaultPortFolder() { return QFile::encodeName(UserPortFolder()).toStdString(); }
