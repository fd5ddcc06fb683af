// Where the platform finds ports: the device a port's name stands for, the per-user folder of
// virtual ports, and the places the walks of the port list start from. Implemented in
// serial/platform/linux/port_places.cpp; serial/port_list.h gives them to the rest.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace ComPlatform {

// The device to open for a port name the user typed or chose: on Linux the name itself when it
// gives a folder ("/dev/ttyUSB0", "./link"), otherwise the node of that name in /dev ("ttyUSB0").
QString PortDeviceName(const QString& Port);

// The device's name as the user knows the port: on Windows "COM5" for \\.\COM5; elsewhere the
// name itself.
QString PortShownName(const QString& Device);

// $XDG_RUNTIME_DIR/serial, or /tmp/serial-<uid> when the variable is unset or empty.
QString UserPortFolder();

} // namespace ComPlatform

// Where the devices are looked for. The defaults are the system's own places; tests point them
// at a tree of their own.
struct TSerialDeviceRoots
{
    QString SysDevices = QStringLiteral("/sys/devices"); // no USB facts are looked for above it
    QString SysClassTty = QStringLiteral("/sys/class/tty");
    QString Dev = QStringLiteral("/dev");
    QString UserPorts = ComPlatform::UserPortFolder();
};

// An entry the walks find but cannot offer: a link whose name holds bytes that are not UTF-8,
// which as text would name another file. Path is the link's bytes, Why says so in words.
struct TUnlistedPort
{
    QByteArray Path;
    QString Why;
};
using TUnlistedPortHandler = std::function<void(const TUnlistedPort& Entry)>;
