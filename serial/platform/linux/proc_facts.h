// The Linux facts behind a port's lock file and holders: the lock file's path and owner, the
// processes in /proc. Shared by port_facts.cpp, lock_file.cpp and serial_device.cpp.
#pragma once

#include <QString>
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

} // namespace ComPlatform
