// The Windows walks behind the port list: the registry's list of serial ports
// (HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM), and SetupAPI's records of the devices
// behind them (friendly name, manufacturer, USB vendor and product, serial number), read without
// opening any port.
#include "serial/platform/port_enum.h"

#include "core/natural_order.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include <windows.h>
// After windows.h:
#include <cfgmgr32.h>
#include <setupapi.h>

namespace ComPlatform {

namespace {

// The Ports device class and the COM port device interface (devguid.h, ntddser.h; the latter
// needs the kernel's headers, so both are spelt here).
const GUID PortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
const GUID ComPortInterface = {
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// The COM names in SERIALCOMM, in natural order; none when the key is absent.
QStringList RegisteredPorts()
{
    QStringList Ports;
    HKEY Key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &Key) != ERROR_SUCCESS)
        return Ports;
    for (DWORD Index = 0;; ++Index) {
        wchar_t Name[256];
        DWORD NameSize = 256;
        wchar_t Data[256] = {};
        DWORD DataSize = sizeof Data - sizeof(wchar_t); // room for the terminator it may lack
        DWORD Type = 0;
        const LONG Result = ::RegEnumValueW(Key, Index, Name, &NameSize, nullptr, &Type,
                                            reinterpret_cast<BYTE*>(Data), &DataSize);
        if (Result == ERROR_NO_MORE_ITEMS)
            break;
        if (Result != ERROR_SUCCESS || Type != REG_SZ)
            continue; // too long or not text: no port name
        const QString Port = QString::fromWCharArray(Data, int(DataSize / sizeof(wchar_t)))
                                 .section(QChar(0), 0, 0)
                                 .trimmed();
        if (!Port.isEmpty() && !Ports.contains(Port, Qt::CaseInsensitive))
            Ports << Port;
    }
    ::RegCloseKey(Key);
    std::sort(Ports.begin(), Ports.end(), NaturalLess);
    return Ports;
}

QString DeviceProperty(HDEVINFO Set, SP_DEVINFO_DATA& Device, DWORD Property)
{
    wchar_t Buffer[1024] = {};
    DWORD Type = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(Set, &Device, Property, &Type,
                                             reinterpret_cast<BYTE*>(Buffer),
                                             sizeof Buffer - sizeof(wchar_t), nullptr))
        return {};
    return QString::fromWCharArray(Buffer); // a multi-string's first entry
}

QString InstanceId(DEVINST Instance)
{
    wchar_t Id[MAX_DEVICE_ID_LEN + 1] = {};
    if (::CM_Get_Device_IDW(Instance, Id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return {};
    return QString::fromWCharArray(Id);
}

struct TPortRecord
{
    QString Port; // "COM5"
    QString FriendlyName, Manufacturer, Vid, Pid, SerialNumber, UsbInstance;
};

// The USB device behind a port's device node: the node itself or one of its parents (an FTDI
// port hangs under FTDIBUS, which hangs under the USB device).
void AddUsbFacts(DEVINST Instance, TPortRecord& Record)
{
    static const QRegularExpression UsbId(
        QStringLiteral("^USB\\\\VID_([0-9A-F]{4})&PID_([0-9A-F]{4})(?:&[^\\\\]*)?\\\\(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    for (int Depth = 0; Depth < 4; ++Depth) {
        const QRegularExpressionMatch Match = UsbId.match(InstanceId(Instance));
        if (Match.hasMatch()) {
            Record.Vid = Match.captured(1).toLower();
            Record.Pid = Match.captured(2).toLower();
            Record.UsbInstance = Match.captured(0);
            // Windows makes up an instance of its own, with "&" in it, for adapters without a
            // serial number; only a real one names the adapter wherever it is plugged in.
            if (!Match.captured(3).contains(u'&'))
                Record.SerialNumber = Match.captured(3);
            return;
        }
        DEVINST Parent;
        if (::CM_Get_Parent(&Parent, Instance, 0) != CR_SUCCESS)
            return;
        Instance = Parent;
    }
}

// Every present serial port device that SetupAPI knows: the Ports class and the COM port
// interface (which modem-class USB adapters have).
std::vector<TPortRecord> PortRecords()
{
    std::vector<TPortRecord> Records;
    const std::pair<const GUID*, DWORD> Sets[] = {
        {&PortsClass, DIGCF_PRESENT},
        {&ComPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE},
    };
    for (const auto& [Guid, Flags] : Sets) {
        HDEVINFO Set = ::SetupDiGetClassDevsW(Guid, nullptr, nullptr, Flags);
        if (Set == INVALID_HANDLE_VALUE)
            continue;
        SP_DEVINFO_DATA Device{};
        Device.cbSize = sizeof Device;
        for (DWORD Index = 0; ::SetupDiEnumDeviceInfo(Set, Index, &Device); ++Index) {
            TPortRecord Record;
            if (HKEY Key =
                    ::SetupDiOpenDevRegKey(Set, &Device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
                Key != INVALID_HANDLE_VALUE) {
                wchar_t Name[256] = {};
                DWORD Size = sizeof Name - sizeof(wchar_t), Type = 0;
                if (::RegQueryValueExW(Key, L"PortName", nullptr, &Type,
                                       reinterpret_cast<BYTE*>(Name), &Size) == ERROR_SUCCESS &&
                    Type == REG_SZ)
                    Record.Port = QString::fromWCharArray(Name);
                ::RegCloseKey(Key);
            }
            if (Record.Port.isEmpty() ||
                std::any_of(Records.begin(), Records.end(), [&](const TPortRecord& R) {
                    return R.Port.compare(Record.Port, Qt::CaseInsensitive) == 0;
                }))
                continue;
            Record.FriendlyName = DeviceProperty(Set, Device, SPDRP_FRIENDLYNAME);
            Record.Manufacturer = DeviceProperty(Set, Device, SPDRP_MFG);
            AddUsbFacts(Device.DevInst, Record);
            Records.push_back(Record);
        }
        ::SetupDiDestroyDeviceInfoList(Set);
    }
    return Records;
}

// "COM5" from "COM5", "\\.\COM5" or "\\.\com5".
QString ComName(const QString& Port)
{
    QString Name = Port;
    if (Name.startsWith(QLatin1String("\\\\.\\")))
        Name = Name.mid(4);
    return Name;
}

TPortRecord RecordOf(const QString& Port)
{
    const QString Name = ComName(Port);
    for (const TPortRecord& Record : PortRecords())
        if (Record.Port.compare(Name, Qt::CaseInsensitive) == 0)
            return Record;
    return {};
}

} // namespace

void AddHardwarePorts(const TAddPort& Add, const TSerialDeviceRoots&)
{
    for (const QString& Port : RegisteredPorts())
        Add(Port);
}

// Virtual ports are COM ports of their own drivers, listed in the registry like the rest.
void AddPseudoTerminalLinks(const TAddPort&, const TSerialDeviceRoots&, const TUnlistedPortHandler&)
{
}

void AddUserPortLinks(const TAddPort&, const TSerialDeviceRoots&, const TUnlistedPortHandler&) {}

QString UntrustedFolder(const QString&) { return {}; }

// The adapter's USB instance ("USB\VID_0403&PID_6001\A50285BI") where it has a serial number:
// the name that stays the same whichever COM number Windows gives it.
QStringList StableNames(const QString& Port, const TSerialDeviceRoots&)
{
    const TPortRecord Record = RecordOf(Port);
    return Record.SerialNumber.isEmpty() ? QStringList() : QStringList{Record.UsbInstance};
}

// A COM name the system knows (\\.\COM5 as well as COM5), without opening it: a device name
// in the DOS name space, or one the registry lists (Wine maps some without the former).
bool IsCharacterDevice(const QString& Path)
{
    const QString Name = ComName(Path);
    if (Name.isEmpty() || Name.contains(u'\\') || Name.contains(u'/') || Name.contains(u':'))
        return false;
    wchar_t Target[1024];
    return ::QueryDosDeviceW(reinterpret_cast<const wchar_t*>(Name.utf16()), Target, 1024) != 0 ||
           RegisteredPorts().contains(Name, Qt::CaseInsensitive);
}

QString NotASerialPort(const QString& Path)
{
    if (IsCharacterDevice(Path))
        return {};
    const QFileInfo Info(Path);
    if (Info.isDir())
        return QStringLiteral("not a serial port (a folder)");
    if (Info.exists())
        return QStringLiteral("not a serial port (a regular file)");
    return {};
}

QString DescribePort(const QString& Port, const TSerialDeviceRoots&)
{
    const TPortRecord Record = RecordOf(Port);
    QStringList Facts;
    if (!Record.FriendlyName.isEmpty())
        Facts << QStringLiteral("Name: %1").arg(Record.FriendlyName);
    if (!Record.Manufacturer.isEmpty())
        Facts << QStringLiteral("Manufacturer: %1").arg(Record.Manufacturer);
    if (!Record.SerialNumber.isEmpty())
        Facts << QStringLiteral("Serial number: %1").arg(Record.SerialNumber);
    if (!Record.Vid.isEmpty())
        Facts << QStringLiteral("VID:PID: %1:%2").arg(Record.Vid, Record.Pid);
    if (!Record.SerialNumber.isEmpty())
        Facts << QStringLiteral("Stable name: %1").arg(Record.UsbInstance);
    return Facts.join(u'\n');
}

} // namespace ComPlatform
