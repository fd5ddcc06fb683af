// What the system can tell about a port and the user's access to it, read without opening the
// port: its lock file, the processes that have it open, its node's group, udev's and the USB
// adapter's records. Implemented in serial/platform/linux/port_facts.cpp (the lock file's path and
// owner shared with lock_file.cpp); serial/port_holders.h and serial/port_facts.h hand them to the
// rest. Private to the serial layer.
#pragma once

#include "serial/platform/port_types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <string>

class QByteArray;

#include <sys/stat.h>
#include <sys/types.h>

namespace ComPlatform {

// Where the field's lock files live.
inline constexpr char LockFolder[] = "/run/lock";

// The field's lock file for the device Path names: /run/lock/LCK.. and the device's name under
// /dev, slashes as underscores ("ttyUSB0", "pts_3"). Empty when Path names nothing.
std::string LockPath(const QByteArray& Path);

// A user's name; the uid as text when the database does not know it.
QString OwnerName(uid_t Uid);
// Whether a process Pid exists (of any user).
bool Alive(pid_t Pid);
// Whether process Pid holds the device Node open, a pseudo-terminal's far end (its master)
// being no holder: 1 or 0; -1 when its descriptors are closed to this user or it is gone.
int HoldsDevice(pid_t Pid, const struct stat& Node);
// A process's name from /proc ("ModemManager"); empty when it is gone.
QString ProgramName(qint64 Pid);

QList<QList<TPortHolder>> PortHolders(const QStringList& Ports);
// The warning for Port's lock file when it is not believed; empty when it counts or is absent.
QString PortLockWarning(const QString& Port);

// What serial/port_facts.h tells of each.
TPortAccess PortAccess(const QString& Port);
QString UserName();
qint64 RunningProgram(const QString& Name);
QMap<QString, QString> UdevProperties(const QString& Port);
TUsbPower UsbPower(const QString& Port);
TBrltty Brltty();

} // namespace ComPlatform
