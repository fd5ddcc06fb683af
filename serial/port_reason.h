// Why a port failed, in plain words: the port, the cause and what to do. The one source of the
// line that follows a port's failure in the window's boxes and in morvel-smsctl's messages.
#pragma once

#include "serial/port_facts.h"
#include "serial/port_holders.h"

#include <QString>

// The line for a failure on Port with the system error Error: permission, held by another
// program, gone (unplugged; a hang-up counts; a missing port that was there before: opened by
// this process, or a dangling link such as a by-id name), no such port (a name never seen), not a
// serial port (a file, a FIFO, a device that refuses line settings), no answer to the handshake
// (ETIMEDOUT), or the system's own words for anything else. On Linux: EACCES and EPERM, EBUSY,
// ENOENT, ENODEV, ENXIO and EIO, ENOTTY; on Windows: ERROR_ACCESS_DENIED and
// ERROR_SHARING_VIOLATION mean held (an exclusive open refused), ERROR_FILE_NOT_FOUND no such
// port, ERROR_GEN_FAILURE, ERROR_DEVICE_REMOVED and ERROR_OPERATION_ABORTED gone,
// ERROR_INVALID_FUNCTION not a serial port. Looks at the system as it is now: call it right after
// the failure.
QString PortFailureReason(const QString& Port, int Error);

// Port (a device path) was opened: should it vanish, it went away rather than never existed.
void NotePortSeen(const QString& Port);

// Whether Error means the device is not there (any more).
bool DeviceGone(int Error);

// Whether Error means another program holds the port (EBUSY on Linux, ERROR_ACCESS_DENIED on
// Windows).
bool PortHeldError(int Error);

// The cause and the fix when this user may not open a port (TPortAccess.CanUse false);
// "you may use it" otherwise.
QString AccessAdvice(const TPortAccess& Access);

// Who holds a port and how to free it; Holders empty: what can be said without seeing them.
QString HolderAdvice(const QString& Port, const QList<TPortHolder>& Holders);

// How to stop a program that is known to take serial ports (ModemManager, brltty); empty for
// others.
QString StopAdvice(const QString& Program);

// Points to morvel-smsctl doctor, for a reason line that it helps.
inline constexpr const char* DoctorHint = " (morvel-smsctl doctor checks every port.)";
