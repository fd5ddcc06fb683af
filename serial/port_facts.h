// What the system tells about a serial port and this user's access to it, read without opening
// the port: for the reasons given with a failure and for morvel-smsctl doctor. The platform reads
// them (serial/platform/linux/port_facts.cpp); their types are in serial/platform/port_types.h.
#pragma once

#include "serial/platform/port_types.h"

#include <QMap>
#include <QString>
#include <QStringList>

TPortAccess PortAccess(const QString& Port);

// The name this process runs as ("ana"); the uid as text when the database does not know it.
QString UserName();

// The pid of a running process of that name ("ModemManager"), of any user; 0 when none runs.
qint64 RunningProgram(const QString& Name);

// udev's record of the device behind Port (ID_MM_DEVICE_IGNORE, ID_MM_CANDIDATE, ...): the
// properties udev stored for it; empty when udev keeps none.
QMap<QString, QString> UdevProperties(const QString& Port);

// The USB device behind Port (TUsbPower); empty for ports not on USB.
TUsbPower UsbPower(const QString& Port);

// brltty, the braille display driver, which on many distributions claims USB-serial adapters.
TBrltty Brltty();
