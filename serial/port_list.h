// The system's record of serial devices: the ports the port dialog offers, as full device paths,
// and the device a port's name stands for. The platform implements the walks and the name rule
// (serial/platform/linux/port_enum.cpp, port_places.cpp); TSerialDeviceRoots is its type
// (serial/platform/port_places.h).
#pragma once

#include "core/natural_order.h"
#include "serial/platform/port_places.h"

#include <QString>
#include <QStringList>
#include <functional>

// The device to open for a port's name, as the user typed or chose it: the one rule for every
// program. On Linux a name that gives a folder is the path itself, a bare name ("ttyUSB0") the
// node of that name in /dev.
QString PortDeviceName(const QString& Port);

// The folder where virtual ports of this user are registered as symlinks (the relay controller
// simulator puts "relay-sim" there): $XDG_RUNTIME_DIR/serial, or /tmp/serial-<uid> when the
// variable is unset or empty.
QString UserPortFolder();

// Why Folder cannot be trusted with this user's port links, or an empty text when it can. Anyone
// who may write to it could plant a port there that receives the configuration, so the folder
// counts only when it is this user's own (or root's), not a link, writable by no one else,
// wherever it lies; and its place must be one no other user may swap it in (another user's
// folder, or one others may write to without the sticky bit, as /tmp has). A folder that does
// not exist holds nothing.
QString UntrustedPortFolder(const QString& Folder);

// Hands each serial device path to Add, in this order, without opening any port:
//  1. hardware ports: /sys/class/tty entries whose device has a driver and whose node exists in
//     Dev, leaving out 8250-family ports with no UART behind them (type 0); natural name order;
//  2. symlinks Dev/tty* that resolve to a pseudo-terminal (Dev/pts/N), as made by socat's
//     pty,link=; natural name order;
//  3. every symlink in UserPorts, in natural name order, unless the folder is not to be trusted
//     (UntrustedPortFolder).
// Virtual ports are given by the path of their link. Links that lead to nothing (dangling, a
// loop, out of reach) are left out, and the walk goes on. A link that leads to a device but
// whose name cannot be carried as text is handed to Unlisted instead, never under another name.
void EnumSerialPorts(const std::function<void(const QString& Port)>& Add,
                     const TSerialDeviceRoots& Roots = {},
                     const TUnlistedPortHandler& Unlisted = {});

// What the system knows of the device behind Port, one fact a line, for telling two cables
// apart: for a USB adapter its manufacturer, product, serial number, VID:PID and stable
// Dev/serial/by-id name; the driver of other hardware ports; the pseudo-terminal behind a
// virtual port. Empty when nothing is known. Reads sysfs and /dev only, never opens the port.
QString DescribeSerialPort(const QString& Port, const TSerialDeviceRoots& Roots = {});

// The Dev/serial/by-id links that lead to the device behind Port, in natural order: the names
// that stay the same for one USB adapter whichever number the system gives it. Empty for ports
// that have none (built-in and virtual ports).
QStringList StableSerialPortNames(const QString& Port, const TSerialDeviceRoots& Roots = {});

// Whether Entry, a port of the list, is the port remembered as Remembered: the same name, one
// of its stable names, or (links followed) the same device.
bool SameSerialPort(const QString& Entry, const QString& Remembered);

// True when Path (links followed) is a character device: something a port could be opened on.
bool IsCharacterDevice(const QString& Path);

// Why Path (links followed) cannot be a serial port, in words: "not a serial port (a regular
// file)", "(a folder)", "(a FIFO)", "(a device that is no terminal)"; empty when it is a
// terminal's character device, or when nothing is there (opening it says so). Decided without
// blocking, and without opening the device where sysfs tells its class.
QString NotASerialPort(const QString& Path);
