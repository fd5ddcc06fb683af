// Who else has a serial port: the programs that hold it open or locked, found without opening it.
// The platform looks (serial/platform/linux/port_facts.cpp); TPortHolder is in
// serial/platform/port_types.h.
#pragma once

#include "serial/platform/port_types.h"

#include <QList>
#include <QString>
#include <QStringList>

// Who holds Port open or locked, from the port's lock file and the processes' open descriptors;
// empty when free. This process is never listed. A lock file counts only as the port's open
// does (its process holds the device, or could where its descriptors are closed to this user).
// Processes of other users are seen only where the system lets this user look (their
// descriptors as root). Never opens the port.
QList<TPortHolder> PortHolders(const QString& Port);
// The holders of each of Ports, in the same order, from one look at the system (one walk of
// /proc for all of them): what a list of ports costs, whatever its length.
QList<QList<TPortHolder>> PortHolders(const QStringList& Ports);

// "ModemManager (pid 812)", several joined by ", ".
QString DescribePortHolders(const QList<TPortHolder>& Holders);

// The warning for Port's lock file when it is not believed (names no process, cannot be read,
// names a process that does not hold the port): its path, owner and why. The port's open passes
// it by the same way (TCustomComPort::LockWarning). Empty when there is none or it counts.
QString PortLockWarning(const QString& Port);
