/*
 * Forwards each question about a port, its user, running programs, udev records, USB power and
 * brltty to the ComPlatform function of the same name.
 */
#include "serial/port_facts.h"

#include "serial/platform/system_facts.h"

TPortAccess PortAccess(const QString& Port) { return ComPlatform::PortAccess(Port); }

QString UserName() { return ComPlatform::UserName(); }

qint64 RunningProgram(const QString& Name) { return ComPlatform::RunningProgram(Name); }

QMap<QString, QString> UdevProperties(const QString& Port)
{
    return ComPlatform::UdevProperties(Port);
}

TUsbPower UsbPower(const QString& Port) { return ComPlatform::UsbPower(Port); }

TBrltty Brltty() { return ComPlatform::Brltty(); }
