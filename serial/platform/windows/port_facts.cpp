// The Windows facts behind a port's failures. Windows keeps no lock files (the exclusive open is
// the lock) and names no program holding a device without administrator rights, so the holders
// are unknown; access to a port is not a matter of groups.
#include "serial/platform/port_enum.h"
#include "serial/platform/system_facts.h"

#include <cerrno>

#include <windows.h>

namespace ComPlatform {

TPortFault PortFault(int Error)
{
    switch (Error) {
    case ERROR_ACCESS_DENIED: // an exclusive open refused: another program has the port
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return TPortFault::Held;
    case ERROR_PRIVILEGE_NOT_HELD:
        return TPortFault::Denied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return TPortFault::Missing;
    case ERROR_GEN_FAILURE: // what USB-serial drivers give once their adapter is pulled out
    case ERROR_DEVICE_REMOVED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_OPERATION_ABORTED: // transfers the system aborted (the layer's own say cancelled)
    case ERROR_BAD_COMMAND:
    case ERROR_NOT_READY: // Wine, once the far end of its pseudo-terminal has gone
        return TPortFault::Gone;
    case ERROR_INVALID_FUNCTION: // the comm calls refused: a device that is no serial port
    case ERROR_NOT_SUPPORTED:
        return TPortFault::NotSerial;
    case ERROR_SEM_TIMEOUT:
    case ERROR_TIMEOUT:
    case ETIMEDOUT: // the handshake's own "no answer", as on Linux
        return TPortFault::NoAnswer;
    default:
        return TPortFault::Other;
    }
}

QString FaultAdvice(TPortFault Fault, const QString& Port)
{
    switch (Fault) {
    case TPortFault::Held:
        // A folder refuses an open with the same number as a held port does.
        if (const QString Why = NotASerialPort(Port); !Why.isEmpty())
            return Why;
        return QStringLiteral(
            "in use by another program (a terminal, another configuration tool, a modem or GPS "
            "program); close it and try again");
    case TPortFault::Denied:
        return QStringLiteral("Windows refused access to it; ask the administrator");
    default:
        return {};
    }
}

QList<QList<TPortHolder>> PortHolders(const QStringList& Ports)
{
    return QList<QList<TPortHolder>>(Ports.size());
}

QString PortLockWarning(const QString&) { return {}; }

// Whether this user may open a port shows only in opening it; what is known is its name.
TPortAccess PortAccess(const QString& Port)
{
    TPortAccess Access;
    Access.Node = Port;
    Access.CanUse = true;
    Access.InGroup = true;
    return Access;
}

QString UserName()
{
    wchar_t Name[257];
    DWORD Size = 257;
    if (::GetUserNameW(Name, &Size) && Size > 0)
        return QString::fromWCharArray(Name, int(Size - 1));
    return qEnvironmentVariable("USERNAME");
}

qint64 RunningProgram(const QString&) { return 0; } // no program is known to take ports here

QMap<QString, QString> UdevProperties(const QString&) { return {}; }

TUsbPower UsbPower(const QString&) { return {}; }

TBrltty Brltty() { return {}; }

} // namespace ComPlatform
