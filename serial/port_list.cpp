/*
 * Wraps the platform's port walks, naming rule and descriptions. It adds two decisions of its own:
 * whether a listed port is a remembered one, and whether the user's port folder is walked at all.
 */
#include "serial/port_list.h"

#include "serial/platform/port_enum.h"

#include <QFileInfo>

QString PortDeviceName(const QString& Port) { return ComPlatform::PortDeviceName(Port); }

QString UserPortFolder() { return ComPlatform::UserPortFolder(); }

QString UntrustedPortFolder(const QString& Folder) { return ComPlatform::UntrustedFolder(Folder); }

QString DescribeSerialPort(const QString& Port, const TSerialDeviceRoots& Roots)
{
    return ComPlatform::DescribePort(Port, Roots);
}

QStringList StableSerialPortNames(const QString& Port, const TSerialDeviceRoots& Roots)
{
    return ComPlatform::StableNames(Port, Roots);
}

bool SameSerialPort(const QString& Entry, const QString& Remembered)
{
    // An empty name matches nothing, not even another empty name.
    if (Entry.isEmpty() || Remembered.isEmpty())
        return false;
    if (Entry == Remembered || StableSerialPortNames(Entry).contains(Remembered))
        return true;
    // Canonical paths catch two names for one device. Device is empty when Remembered leads
    // nowhere, and then nothing matches.
    const QString Device = QFileInfo(Remembered).canonicalFilePath();
    return !Device.isEmpty() && QFileInfo(Entry).canonicalFilePath() == Device;
}

bool IsCharacterDevice(const QString& Path) { return ComPlatform::IsCharacterDevice(Path); }

QString NotASerialPort(const QString& Path) { return ComPlatform::NotASerialPort(Path); }

void EnumSerialPorts(const std::function<void(const QString& Port)>& Add,
                     const TSerialDeviceRoots& Roots, const TUnlistedPortHandler& Unlisted)
{
    // A missing handler becomes one that does nothing, so the platform walks can call it without
    // checking.
    const TUnlistedPortHandler Told = Unlisted ? Unlisted : [](const TUnlistedPort&) {};
    ComPlatform::AddHardwarePorts(Add, Roots);
    ComPlatform::AddPseudoTerminalLinks(Add, Roots, Told);
    if (UntrustedPortFolder(Roots.UserPorts).isEmpty()) // otherwise as if it were not there
        ComPlatform::AddUserPortLinks(Add, Roots, Told);
}
