/*
 * Turns a failed open into one line: the port's shown name, the cause and the fix.
 * PortFailureReason classifies the system error through ComPlatform::PortFault. It takes the
 * platform's advice when there is some; otherwise it builds the reason from the port's access, its
 * holders or its kind. A process-wide set under a mutex, filled by NotePortSeen, remembers ports
 * opened before, so a missing one of them is reported as gone. The system is inspected as it is at
 * the call.
 */
#include "serial/port_reason.h"

#include "serial/platform/port_places.h"
#include "serial/platform/serial_device.h"
#include "serial/platform/system_facts.h"
#include "serial/port_list.h"

#include <QFileInfo>
#include <QSet>
#include <mutex>

namespace {
// Gives four octal digits with leading zeros: mode 432 decimal prints as "0660".
QString OctalMode(unsigned Mode) { return QStringLiteral("%1").arg(Mode, 4, 8, QLatin1Char('0')); }

std::mutex SeenLock;
// A function-local static built on first use. Every access in this file holds SeenLock.
QSet<QString>& SeenPorts()
{
    static QSet<QString> Ports;
    return Ports;
}

// Whether a port that is not there now was there before: opened by this process, or a link
// left dangling by the device it led to (a /dev/serial/by-id name, a simulator's link).
bool WasThere(const QString& Port)
{
    {
        // The lock covers only the set; the file check below needs none.
        std::lock_guard G(SeenLock);
        if (SeenPorts().contains(Port))
            return true;
    }
    const QFileInfo Info(Port);
    // QFileInfo::exists follows the link while isSymLink does not, so this is a link whose target
    // is missing.
    return Info.isSymLink() && !Info.exists();
}
} // namespace

using ComPlatform::TPortFault;

void NotePortSeen(const QString& Port)
{
    std::lock_guard G(SeenLock);
    SeenPorts().insert(Port);
}

// Both a vanished and a missing device answer true. The WasThere distinction is made only in
// PortFailureReason.
bool DeviceGone(int Error)
{
    const TPortFault Fault = ComPlatform::PortFault(Error);
    return Fault == TPortFault::Gone || Fault == TPortFault::Missing;
}

bool PortHeldError(int Error) { return ComPlatform::PortFault(Error) == TPortFault::Held; }

QString AccessAdvice(const TPortAccess& Access)
{
    if (Access.CanUse)
        return QStringLiteral("you may use it");
    if (Access.Node.isEmpty())
        return QStringLiteral("permission refused on a folder on its way; ask the administrator");
    const QString Node = QStringLiteral("(owner %1, group %2, mode %3)")
                             .arg(Access.Owner, Access.Group, OctalMode(Access.Mode));
    // 060 is group read and write. Mode 0600 lacks them and ends here, while 0660 goes on to the
    // group questions. The udev rule names only the last path component: /dev/ttyUSB0 gives
    // KERNEL=="ttyUSB0".
    if ((Access.Mode & 060) != 060)
        return QStringLiteral(
                   "only its owner %1 may read and write it %2: ask the administrator for "
                   "a udev rule such as KERNEL==\"%3\", GROUP=\"dialout\", MODE=\"0660\"")
            .arg(Access.Owner, Node, Access.Node.section(u'/', -1));
    // InGroup is tested before GroupListsUser. A user whose session already has the group gets the
    // security-module advice, not the log-in advice.
    if (Access.InGroup)
        return QStringLiteral("permission refused although you are in its group %1 %2: a security "
                              "module or an access list refuses it; ask the administrator")
            .arg(Access.Group, Node);
    if (Access.GroupListsUser)
        return QStringLiteral("you joined its group %1 after logging in, and this session does not "
                              "have it yet: log out and back in")
            .arg(Access.Group);
    return QStringLiteral("permission refused: the port belongs to group %1 and you are not in it; "
                          "join it with: sudo usermod -aG %1 $USER, then log out and back in")
        .arg(Access.Group);
}

QString StopAdvice(const QString& Program)
{
    // ModemManager must match exactly, while brltty matches by prefix, so any program name
    // beginning with brltty gets its advice.
    if (Program == QLatin1String("ModemManager"))
        return QStringLiteral(
            "ModemManager probes serial ports for modems; stop it with: sudo "
            "systemctl stop ModemManager (or keep it off for good: sudo systemctl "
            "disable --now ModemManager)");
    if (Program.startsWith(QLatin1String("brltty")))
        return QStringLiteral("brltty, the braille display driver, takes USB-serial adapters; "
                              "without a braille display remove it: sudo apt remove brltty");
    return {};
}

QString HolderAdvice(const QString& Port, const QList<TPortHolder>& Holders)
{
    if (Holders.isEmpty()) {
        // With no holders seen, the known port-takers are looked for among running processes,
        // ModemManager first. The first one found is named as "probably", since it was not seen
        // holding the port.
        for (const char* Known : {"ModemManager", "brltty"})
            if (const qint64 Pid = RunningProgram(QString::fromLatin1(Known)))
                return QStringLiteral("another program holds it, probably %1; %2")
                    .arg(DescribePortHolders({{Pid, QString::fromLatin1(Known)}}),
                         StopAdvice(QString::fromLatin1(Known)));
        return QStringLiteral("another program holds it (sudo fuser -v %1 names it); close that "
                              "program and try again")
            .arg(Port);
    }
    QString Text = QStringLiteral("held by %1").arg(DescribePortHolders(Holders));
    // Stop advice for the first holder that is a known program comes before the generic advice.
    for (const TPortHolder& Holder : Holders)
        if (const QString Stop = StopAdvice(Holder.Program); !Stop.isEmpty())
            return Text + QStringLiteral("; ") + Stop;
    // Ending a process is advised only where it was seen holding the port.
    for (const TPortHolder& Holder : Holders)
        if (Holder.Seen)
            return Text + QStringLiteral("; close that program (or end it: kill %1) and try again")
                              .arg(Holder.Pid);
    // This is reached when no holder is marked Seen, so the text names the lock file as the
    // evidence.
    return Text +
           QStringLiteral(
               " by its lock file; close that program, or ask its user or the administrator, and "
               "try again");
}

QString PortFailureReason(const QString& Port, int Error)
{
    TPortFault Fault = ComPlatform::PortFault(Error);
    // A missing port becomes gone when this process opened it before, or when its name is a
    // dangling link.
    if (Fault == TPortFault::Missing && WasThere(Port))
        Fault = TPortFault::Gone;
    // Platform advice, when there is any, comes before every branch below; it only gains a full
    // stop.
    QString Reason = ComPlatform::FaultAdvice(Fault, Port);
    if (!Reason.isEmpty()) {
        Reason += u'.';
    } else if (Fault == TPortFault::Denied) {
        TPortAccess Access = PortAccess(Port);
        Access.CanUse = false; // refused, whatever the mode says now
        Reason = AccessAdvice(Access) + u'.' + QString::fromLatin1(DoctorHint);
    } else if (Fault == TPortFault::Held) {
        Reason = HolderAdvice(Port, PortHolders(Port)) + QStringLiteral(".") +
                 QString::fromLatin1(DoctorHint);
    } else if (Fault == TPortFault::Gone) {
        Reason = QStringLiteral(
            "the adapter is not there any more (unplugged?); plug it back in and connect again.");
    } else if (Fault == TPortFault::Missing) {
        Reason = QStringLiteral("no such port; check the name, or plug the adapter in.");
    } else if (Fault == TPortFault::NoAnswer) {
        Reason = QStringLiteral("no box answered; check the box's power and cable.");
    } else if (const QString Why = Fault == TPortFault::NotSerial || Fault == TPortFault::Other
                                       ? NotASerialPort(Port)
                                       : QString();
               !Why.isEmpty()) {
        Reason = Why + QStringLiteral("; choose the port the box's cable is on.");
    } else if (Fault == TPortFault::NotSerial) {
        // A device that refuses line settings all the same.
        Reason = QStringLiteral("not a serial port (it refuses line settings); choose the port the "
                                "box's cable is on.");
    } else {
        Reason = ComPlatform::SystemErrorText(Error) + u'.';
    }
    // Every reason is prefixed with ComPlatform::PortShownName(Port) and a colon.
    return ComPlatform::PortShownName(Port) + QStringLiteral(": ") + Reason;
}
