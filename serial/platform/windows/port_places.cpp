// The Windows rule for port names: "COM5" is the device \\.\COM5; there is no per-user folder of
// virtual ports (a virtual port is a COM port of its own driver).
#include "serial/platform/port_places.h"

namespace ComPlatform {

QString PortDeviceName(const QString& Port)
{
    // Any name without a folder or drive is a device in the \\.\ namespace (COM10 and above
    // open only that way); a full path is taken as it is, and the open tells what it is.
    if (Port.isEmpty() || Port.contains(u'\\') || Port.contains(u'/') || Port.contains(u':'))
        return Port;
    return QStringLiteral("\\\\.\\") + Port;
}

QString PortShownName(const QString& Device)
{
    return Device.startsWith(QLatin1String("\\\\.\\")) ? Device.mid(4) : Device;
}

QString UserPortFolder() { return {}; }

} // namespace ComPlatform
