/*
 * Checks how usable each serial port is for the controller and prints one verdict line per
 * finding. RunDoctor enumerates the ports and takes either all listed ones or the single one
 * named. It looks up ModemManager and the port holders once, then runs CheckPort for each port,
 * followed by CheckBrltty and CheckPortFolder on one TDoctor. CheckPort fills the map of USB ids
 * that CheckBrltty reads, so CheckBrltty must come after it. Any Problem line makes the result 1;
 * warnings alone leave it at 0.
 */
#include "smsctl/doctor.h"

#include "smsctl/box_session.h"

#include "serial/port_list.h"
#include "serial/port_reason.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum class TVerdict { Ok, Warning, Problem };

// USB-serial chips that relay controllers' cables carry and that brltty's rules also take.
const QStringList CommonAdapters = {
    QStringLiteral("0403:6001"), // FTDI FT232R
    QStringLiteral("10c4:ea60"), // Silicon Labs CP210x
    QStringLiteral("1a86:7523"), // WCH CH340
    QStringLiteral("067b:2303"), // Prolific PL2303
};

// Collects the verdict lines on one output and remembers whether any of them was a problem.
class TDoctor
{
public:
    explicit TDoctor(FILE* Output) : FOutput(Output) {}

    void Line(TVerdict Verdict, const QString& Text)
    {
        // Indexed by the enum's value, so this array must stay in the same order as TVerdict; %-8s
        // pads the word so the texts line up.
        static const char* const Words[] = {"ok", "warning", "problem"};
        std::fprintf(FOutput, "%-8s %s\n", Words[int(Verdict)], qPrintable(Text));
        // Sticky: once a problem is printed, later Ok lines do not clear it.
        FBlocked = FBlocked || Verdict == TVerdict::Problem;
    }

    // ModemManager is the process id of a running ModemManager, or zero when it is not running.
    // Holders are the other programs that have this port open.
    void CheckPort(const QString& Port, qint64 ModemManager, const QList<TPortHolder>& Holders)
    {
        const TPortAccess Access = PortAccess(Port);
        // An empty node means the path resolves to no device, so no later check can say anything
        // about it.
        if (Access.Node.isEmpty()) {
            Line(TVerdict::Problem,
                 Port + QStringLiteral(": not there (unplugged?); plug the adapter in, "
                                       "then morvel-smsctl ports lists it"));
            return;
        }
        if (const QString Why = NotASerialPort(Port); !Why.isEmpty()) {
            Line(TVerdict::Problem,
                 QStringLiteral("%1: %2; name a port that morvel-smsctl ports lists")
                     .arg(Port, Why));
            return;
        }
        // The mode is printed as four zero-padded octal digits; for example, 432 prints as 0660.
        const QString Node = QStringLiteral("(group %1, mode %2)")
                                 .arg(Access.Group)
                                 .arg(Access.Mode, 4, 8, QLatin1Char('0'));
        if (Access.CanUse)
            Line(TVerdict::Ok, QStringLiteral("%1: you may open it %2").arg(Port, Node));
        else
            Line(TVerdict::Problem, Port + QStringLiteral(": ") + AccessAdvice(Access));

        if (Holders.isEmpty())
            Line(TVerdict::Ok, Port + QStringLiteral(": no other program holds it"));
        else
            Line(TVerdict::Problem, Port + QStringLiteral(": ") + HolderAdvice(Port, Holders));
        if (const QString Lock = PortLockWarning(Port); !Lock.isEmpty())
            Line(TVerdict::Warning, Port + QStringLiteral(": ") + Lock);

        // Pseudo-terminals are no hardware: no modem manager probes them, no bus suspends them.
        if (Access.Node.startsWith(QLatin1String("/dev/pts/")))
            return;
        const TUsbPower Usb = UsbPower(Port);
        // Explicit ignore marks in udev come first. Next, udev properties that exist but lack the
        // candidate mark count as left alone. With no udev properties at all, the warning is
        // given.
        if (ModemManager) {
            const QMap<QString, QString> Udev = UdevProperties(Port);
            if (Udev.value(QStringLiteral("ID_MM_DEVICE_IGNORE")) == QLatin1String("1") ||
                Udev.value(QStringLiteral("ID_MM_PORT_IGNORE")) == QLatin1String("1"))
                Line(TVerdict::Ok,
                     Port +
                         QStringLiteral(
                             ": ModemManager leaves it alone (udev marks it ID_MM_DEVICE_IGNORE)"));
            else if (!Udev.isEmpty() &&
                     Udev.value(QStringLiteral("ID_MM_CANDIDATE")) != QLatin1String("1"))
                Line(TVerdict::Ok, Port + QStringLiteral(": ModemManager leaves it alone (udev "
                                                         "does not mark it ID_MM_CANDIDATE)"));
            else
                Line(TVerdict::Warning,
                     QStringLiteral(
                         "%1: ModemManager (pid %2) may probe it for a modem when it appears, "
                         "writing "
                         "AT commands to the box; keep it off this adapter with a udev rule "
                         "%3ENV{ID_MM_DEVICE_IGNORE}=\"1\", or stop it: sudo systemctl stop "
                         "ModemManager")
                         .arg(Port)
                         .arg(ModemManager)
                         .arg(Usb.Id.isEmpty()
                                  ? QString()
                                  : QStringLiteral(
                                        "ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", ")
                                        .arg(Usb.Id.section(u':', 0, 0), Usb.Id.section(u':', 1))));
        }
        // Only "auto" warns; any other non-empty value is reported as kept awake, and an empty
        // value prints nothing.
        if (Usb.Control == QLatin1String("auto"))
            Line(TVerdict::Warning,
                 QStringLiteral("%1: its USB adapter may be suspended when idle (power/control is "
                                "auto); keep it awake: echo on | sudo tee %2/power/control")
                     .arg(Port, Usb.Device));
        else if (!Usb.Control.isEmpty())
            Line(TVerdict::Ok,
                 Port + QStringLiteral(": its USB adapter is kept awake (power/control is ") +
                     Usb.Control + u')');
        // Keyed by VID:PID, so a second port on the same kind of adapter replaces the first port's
        // entry.
        if (!Usb.Id.isEmpty())
            FUsbIds.insert(Usb.Id, Port);
    }

    void CheckBrltty()
    {
        const TBrltty Brltty = ::Brltty();
        // An empty program path is taken to mean brltty is not installed.
        if (Brltty.Program.isEmpty()) {
            Line(TVerdict::Ok, QStringLiteral("brltty is not installed"));
            return;
        }
        QStringList Present, Common;
        for (auto It = FUsbIds.cbegin(); It != FUsbIds.cend(); ++It)
            if (Brltty.ClaimedIds.contains(It.key()))
                Present << QStringLiteral("%1 (%2)").arg(It.value(), It.key());
        for (const QString& Id : CommonAdapters)
            if (Brltty.ClaimedIds.contains(Id))
                Common << Id;
        const QString Remove =
            QStringLiteral("without a braille display remove it: sudo apt remove brltty");
        // Adapters actually seen on this machine take priority over the list of common chips; only
        // when none of them is claimed do the common ids decide the warning.
        if (!Present.isEmpty())
            Line(TVerdict::Warning,
                 QStringLiteral("brltty (%1) is installed and its udev rules take %2 for a braille "
                                "display, so it may seize the adapter when it is plugged in; %3")
                     .arg(Brltty.Program, Present.join(QStringLiteral(", ")), Remove));
        else if (!Common.isEmpty())
            Line(TVerdict::Warning,
                 QStringLiteral("brltty (%1) is installed and its udev rules take USB-serial "
                                "adapters (%2) for braille displays: such an adapter vanishes "
                                "right after it is plugged in; %3")
                     .arg(Brltty.Program, Common.join(QStringLiteral(", ")), Remove));
        else
            Line(TVerdict::Ok,
                 QStringLiteral("brltty (%1) is installed but claims no USB-serial adapter")
                     .arg(Brltty.Program));
    }

    // An untrusted folder is a problem because its registered ports are ignored. A missing folder
    // is fine, since it only means nothing has been registered yet.
    void CheckPortFolder()
    {
        const QString Folder = UserPortFolder();
        if (const QString Why = UntrustedPortFolder(Folder); !Why.isEmpty()) {
            Line(TVerdict::Problem,
                 QStringLiteral("%1: %2; virtual ports registered there are ignored")
                     .arg(Folder, Why));
            return;
        }
        if (!QFileInfo(Folder).isDir()) {
            Line(TVerdict::Ok,
                 Folder + QStringLiteral(
                              ": no virtual port registered (relay-sim registers its port here)"));
            return;
        }
        // QDir::System also counts links whose target is gone, so stale registrations are included
        // in the count.
        const int Links =
            int(QDir(Folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size());
        // The count is pluralised, giving "1 port" but "2 ports".
        Line(TVerdict::Ok, QStringLiteral("%1: the per-user port folder, %2 port%3 registered")
                               .arg(Folder)
                               .arg(Links)
                               .arg(Links == 1 ? "" : "s"));
    }

    bool Blocked() const { return FBlocked; }

private:
    FILE* FOutput;
    bool FBlocked = false;
    QMap<QString, QString> FUsbIds; // VID:PID to the port it serves
};

// A path as given; a bare name as the listed port of that name, or the device it names.
QString PortPath(const QString& Name, const QStringList& Listed)
{
    // When PortDeviceName leaves the name unchanged, it is used as given. Otherwise, a listed port
    // with that file name wins over the derived device name.
    const QString Device = PortDeviceName(Name);
    if (Device == Name)
        return Name;
    for (const QString& Port : Listed)
        if (QFileInfo(Port).fileName() == Name)
            return Port;
    return Device;
}

} // namespace

int RunDoctor(const QStringList& Args, FILE* Output)
{
    // At most one port may be named; with none, every listed port is checked.
    if (Args.size() > 1)
        throw ESmsctl(esUsage, QStringLiteral("usage: morvel-smsctl doctor [PORT]"));
    QStringList Listed;
    QList<TUnlistedPort> Unlisted;
    try {
        EnumSerialPorts([&](const QString& Port) { Listed << Port; }, {},
                        [&](const TUnlistedPort& Entry) { Unlisted << Entry; });
    } catch (const Exception& Error) {
        // An enumeration failure ends the diagnosis with the port-failure status instead of
        // printing verdicts.
        throw ESmsctl(esPortFailed, Error.Message());
    }
    TDoctor Doctor(Output);
    // Ports that were found but left out of the list are reported first, each as a warning with
    // its reason.
    for (const TUnlistedPort& Entry : Unlisted)
        Doctor.Line(TVerdict::Warning, Entry.Why);
    const QStringList Ports = Args.isEmpty() ? Listed : QStringList{PortPath(Args[0], Listed)};
    if (Ports.isEmpty())
        Doctor.Line(TVerdict::Warning,
                    QStringLiteral("no serial port found: plug the adapter in (lsusb shows "
                                   "whether the system sees it)"));
    const qint64 ModemManager = RunningProgram(QStringLiteral("ModemManager"));
    // The result is indexed in step with Ports, one holder list per port.
    const QList<QList<TPortHolder>> Holders = PortHolders(Ports); // one look at /proc for all
    for (qsizetype I = 0; I < Ports.size(); ++I)
        Doctor.CheckPort(Ports[I], ModemManager, Holders[I]);
    // When ModemManager is running, each port already has a line about it, so this line appears
    // only when it is not running.
    if (!ModemManager)
        Doctor.Line(TVerdict::Ok, QStringLiteral("ModemManager is not running"));
    Doctor.CheckBrltty();
    Doctor.CheckPortFolder();
    // Returns 1 when any problem line was printed; warnings alone still return 0.
    return Doctor.Blocked() ? 1 : 0;
}
