// What the system can tell about a port and the user's access to it, read without opening the
// port, and what its error numbers mean. Implemented per system (serial/platform/<os>/
// port_facts.cpp); serial/port_holders.h, serial/port_facts.h and serial/port_reason.h hand them
// to the rest. Private to the serial layer.
#pragma once

#include "serial/platform/port_types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace ComPlatform {

// What a system error number means for a port.
enum class TPortFault {
    Denied,    // this user may not use it
    Held,      // another program has it
    Missing,   // no such port
    Gone,      // the device went away (unplugged)
    NotSerial, // something that is no serial port
    NoAnswer,  // nothing answered in time
    Other,
};
TPortFault PortFault(int Error);
// The system's own words for a fault where the shared ones do not fit (on Windows who holds a
// port cannot be seen, and no group gives access); empty where they do.
QString FaultAdvice(TPortFault Fault, const QString& Port);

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
