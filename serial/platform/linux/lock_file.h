// The field's lock file of a serial device, taken before the device is opened. Private to the
// Linux platform files.
#pragma once

#include <QString>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace ComPlatform {

// What the lock file Lock of the device Node says, weighed against the system. /run/lock is
// writable by every user, so a lock file is no proof: it counts (Held) only when the process
// it names is alive and has the device open, or, where this user may not look at that
// process's descriptors, when the process could have written the file and could open the device.
struct TLockCheck
{
    enum TState { Absent, Held, Stale, Unproven } State = Absent;
    pid_t Pid = 0;     // the process it names; 0 when it names none
    bool Seen = false; // Held: its process was seen with the device open, not only trusted
    QString Why;       // Unproven: why it is not believed, naming its path and owner
};

// Checks Lock; where Fd is given and the file could be opened, *Fd is its descriptor, which the
// caller closes (-1 otherwise). Stale: its process is gone and this user may remove the file.
TLockCheck CheckLock(const std::string& Lock, const struct stat& Node, int* Fd = nullptr);

// The warning for a lock file that is not believed: its path, owner and why, and that the port
// opens with the kernel's exclusion alone. Empty for the other states.
QString LockWarning(const TLockCheck& Check);

// Takes the lock file Lock of the device Node for this process: 0 when taken (Taken true), or
// when it cannot or need not be kept (Taken false; Warning says why when a lock file that is
// not believed stands in the way); EBUSY while a process holds it; another errno when it cannot
// be taken.
int TakeLock(const std::string& Lock, const struct stat& Node, bool& Taken, QString& Warning);

// Removes Lock if this process still holds it.
void ReleaseLock(const std::string& Lock);

} // namespace ComPlatform
