// The Linux facts behind a port's failures: the lock file, /proc's open descriptors, the node's
// group. Read without opening the port.
#include "serial/platform/linux/lock_file.h"
#include "serial/platform/linux/proc_facts.h"
#include "serial/platform/system_facts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ComPlatform {

namespace {
using TDirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

TDirPtr OpenFolder(const char* Path) { return TDirPtr(::opendir(Path), &::closedir); }

// A whole number spelled by all of Text, or -1.
long long Number(const char* Text)
{
    if (!*Text ||
        !std::all_of(Text, Text + std::strlen(Text), [](char C) { return C >= '0' && C <= '9'; }))
        return -1;
    return std::strtoll(Text, nullptr, 10);
}

// A small file's first line, without its break; empty when it cannot be read.
QString FirstLine(const QString& Path)
{
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(File.readLine(4096)).trimmed();
}

// The index of a pseudo-terminal whose terminal side Node is (/dev/pts/N); -1 for other nodes.
int PtyIndex(const struct stat& Node)
{
    const unsigned Major = major(Node.st_rdev);
    return Major >= 136 && Major <= 143 ? int((Major - 136) * 256 + minor(Node.st_rdev)) : -1;
}

// Whether a descriptor's target is the pseudo-terminal multiplexer: the master of a terminal.
bool IsMaster(const char* Target)
{
    return std::strcmp(Target, "/dev/ptmx") == 0 || std::strcmp(Target, "/dev/pts/ptmx") == 0;
}

// The pseudo-terminal whose master the descriptor Fd of process Pid is (the tty-index of its
// fdinfo), read relative to the open /proc folder; -1 when it tells none. A program holding a
// master is the line's far end (a simulator, socat), not a holder of the port.
int MasterIndex(int Proc, const char* Pid, const std::string& Fd)
{
    const std::string Path = std::string(Pid) + "/fdinfo/" + Fd;
    int File;
    while ((File = ::openat(Proc, Path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (File < 0)
        return -1;
    char Text[4096];
    ssize_t N;
    while ((N = ::read(File, Text, sizeof Text - 1)) < 0 && errno == EINTR) {
    }
    ::close(File);
    if (N <= 0)
        return -1;
    Text[N] = 0;
    const char* Line = std::strstr(Text, "tty-index:");
    return Line ? std::atoi(Line + 10) : -1;
}

// Calls Visit(Fd, Target) for each descriptor in a process's open /proc/PID/fd folder that
// names a file by its path; sockets, pipes and anonymous inodes are passed by.
template <typename TVisit> void ForEachOpenFile(DIR* Fds, TVisit&& Visit)
{
    while (const dirent* Fd = ::readdir(Fds)) {
        if (Number(Fd->d_name) < 0)
            continue;
        char Target[64];
        const ssize_t N = ::readlinkat(::dirfd(Fds), Fd->d_name, Target, sizeof Target - 1);
        if (N <= 0 || Target[0] != '/')
            continue;
        Target[N] = 0;
        Visit(Fd->d_name, Target);
    }
}

// The character device the descriptor Fd of that folder has open; 0 for anything else. The
// link is followed with stat(), which opens nothing.
dev_t OpenDevice(DIR* Fds, const char* Fd)
{
    struct stat Node;
    return ::fstatat(::dirfd(Fds), Fd, &Node, 0) == 0 && S_ISCHR(Node.st_mode) ? Node.st_rdev : 0;
}

struct TNodeLock
{
    dev_t Device;
    ino_t Inode;
    long long Pid;
};

// The locks (flock, fcntl) held on files, from /proc/locks, read once for every port:
// "1: FLOCK  ADVISORY  WRITE 812 00:05:123 0 EOF", the device in hexadecimal.
std::vector<TNodeLock> NodeLocks()
{
    std::vector<TNodeLock> Locks;
    QFile File(QStringLiteral("/proc/locks"));
    if (!File.open(QIODevice::ReadOnly))
        return Locks;
    for (const QByteArray& Line : File.readAll().split('\n')) {
        const QList<QByteArray> Fields = Line.simplified().split(' ');
        if (Fields.size() < 6 || Fields[1] == "->")
            continue; // a waiter's line
        const QList<QByteArray> Node = Fields[5].split(':');
        bool Ok = Node.size() == 3;
        const unsigned Major = Ok ? Node[0].toUInt(&Ok, 16) : 0;
        const unsigned Minor = Ok ? Node[1].toUInt(&Ok, 16) : 0;
        const unsigned long long Inode = Ok ? Node[2].toULongLong(&Ok) : 0;
        const long long Pid = Fields[4].toLongLong();
        if (Ok && Pid > 0)
            Locks.push_back({makedev(Major, Minor), static_cast<ino_t>(Inode), Pid});
    }
    return Locks;
}

// Who has a character device open, from one walk of /proc/*/fd: for each device wanted, the
// processes with a descriptor on it; and for each pseudo-terminal, the processes holding its
// master. Other users' descriptors are closed to this user (EACCES) unless it is root.
struct TOpenDevices
{
    std::multimap<dev_t, long long> Openers;
    std::multimap<int, long long> Masters; // pty index to pid
};

TOpenDevices OpenDevices(const std::set<dev_t>& Wanted)
{
    TOpenDevices Found;
    TDirPtr Processes = OpenFolder("/proc");
    while (Processes) {
        const dirent* Entry = ::readdir(Processes.get());
        if (!Entry)
            break;
        const long long Pid = Number(Entry->d_name);
        if (Pid <= 0 || Pid == ::getpid())
            continue; // this process is never a holder
        TDirPtr Fds = OpenFolder(("/proc/" + std::string(Entry->d_name) + "/fd").c_str());
        if (!Fds)
            continue;
        std::set<dev_t> Opened;
        std::vector<std::string> MasterFds;
        ForEachOpenFile(Fds.get(), [&](const char* Fd, const char* Target) {
            if (IsMaster(Target))
                MasterFds.emplace_back(Fd);
            else if (const dev_t Device = OpenDevice(Fds.get(), Fd);
                     Device && Wanted.count(Device) && Opened.insert(Device).second)
                Found.Openers.emplace(Device, Pid);
        });
        // Which terminals its masters serve matters only for a process that opens a port: a
        // simulator serving a thousand ports costs a thousand fdinfo reads otherwise.
        if (!Opened.empty())
            for (const std::string& Fd : MasterFds)
                if (const int Index = MasterIndex(::dirfd(Processes.get()), Entry->d_name, Fd);
                    Index >= 0)
                    Found.Masters.emplace(Index, Pid);
    }
    return Found;
}
} // namespace

std::string LockPath(const QByteArray& Path)
{
    std::unique_ptr<char, void (*)(void*)> Real(::realpath(Path.constData(), nullptr), &std::free);
    if (!Real)
        return {};
    std::string Name = Real.get();
    if (Name.rfind("/dev/", 0) == 0)
        Name.erase(0, 5);
    else
        Name.erase(0, Name.rfind('/') + 1);
    std::replace(Name.begin(), Name.end(), '/', '_');
    return std::string(LockFolder) + "/LCK.." + Name;
}

bool Alive(pid_t Pid) { return Pid > 0 && (::kill(Pid, 0) == 0 || errno == EPERM); }

int HoldsDevice(pid_t Pid, const struct stat& Node)
{
    const std::string Process = "/proc/" + std::to_string(Pid);
    TDirPtr Fds = OpenFolder((Process + "/fd").c_str());
    if (!Fds)
        return -1;
    const int Index = PtyIndex(Node);
    bool Opens = false, FarEnd = false;
    ForEachOpenFile(Fds.get(), [&](const char* Fd, const char* Target) {
        if (IsMaster(Target))
            FarEnd = FarEnd || (Index >= 0 && MasterIndex(AT_FDCWD, Process.c_str(), Fd) == Index);
        else
            Opens = Opens || OpenDevice(Fds.get(), Fd) == Node.st_rdev;
    });
    return Opens && !FarEnd ? 1 : 0;
}

QString ProgramName(qint64 Pid)
{
    // The kernel keeps 15 characters of a name ("morvel-sms-cont"); the command line has it
    // whole, when it starts the same way.
    const QString Name = FirstLine(QStringLiteral("/proc/%1/comm").arg(Pid));
    if (Name.size() < 15)
        return Name;
    QFile CommandLine(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    if (!CommandLine.open(QIODevice::ReadOnly))
        return Name;
    const QString Whole =
        QFile::decodeName(CommandLine.read(4096).split('\0').first()).section(u'/', -1);
    return Whole.startsWith(Name) ? Whole : Name;
}

QList<QList<TPortHolder>> PortHolders(const QStringList& Ports)
{
    // Each port's node first, so that /proc is walked once for all of them.
    std::vector<std::optional<struct stat>> Nodes;
    std::set<dev_t> Wanted;
    for (const QString& Port : Ports) {
        struct stat Node;
        if (::stat(QFile::encodeName(Port).constData(), &Node) == 0 && S_ISCHR(Node.st_mode)) {
            Nodes.emplace_back(Node);
            Wanted.insert(Node.st_rdev);
        } else {
            Nodes.emplace_back();
        }
    }
    const std::vector<TNodeLock> Locks = Wanted.empty() ? std::vector<TNodeLock>() : NodeLocks();
    const TOpenDevices Open = Wanted.empty() ? TOpenDevices() : OpenDevices(Wanted);
    std::map<qint64, QString> Names; // a program holding many ports is looked up once

    QList<QList<TPortHolder>> All;
    for (qsizetype I = 0; I < Ports.size(); ++I) {
        QList<TPortHolder> Holders;
        const auto& Node = Nodes[size_t(I)];
        if (!Node) {
            All.append(Holders);
            continue;
        }
        auto Add = [&](qint64 Pid, bool Seen = true) {
            if (Pid <= 0 || Pid == ::getpid() ||
                std::any_of(Holders.begin(), Holders.end(),
                            [Pid](const TPortHolder& H) { return H.Pid == Pid; }))
                return;
            auto Name = Names.find(Pid);
            if (Name == Names.end())
                Name = Names.emplace(Pid, ProgramName(Pid)).first;
            Holders.append({Pid, Name->second, Seen});
        };
        if (const std::string Lock = LockPath(QFile::encodeName(Ports[I])); !Lock.empty())
            if (const TLockCheck Check = CheckLock(Lock, *Node); Check.State == TLockCheck::Held)
                Add(Check.Pid, Check.Seen);
        for (const TNodeLock& Lock : Locks)
            if (Lock.Device == Node->st_dev && Lock.Inode == Node->st_ino)
                Add(Lock.Pid);
        const int Index = PtyIndex(*Node);
        const auto [First, Last] = Open.Openers.equal_range(Node->st_rdev);
        for (auto It = First; It != Last; ++It) {
            const auto [MasterFirst, MasterLast] = Open.Masters.equal_range(Index);
            const bool FarEnd =
                Index >= 0 && std::any_of(MasterFirst, MasterLast,
                                          [&](const auto& M) { return M.second == It->second; });
            if (!FarEnd)
                Add(It->second);
        }
        std::sort(Holders.begin(), Holders.end(),
                  [](const TPortHolder& A, const TPortHolder& B) { return A.Pid < B.Pid; });
        All.append(Holders);
    }
    return All;
}

} // namespace ComPlatform

// ---- the public facts (serial/port_facts.h)

namespace ComPlatform {
namespace {
QString GroupName(gid_t Gid)
{
    std::vector<char> Buffer(16384);
    group Entry{}, *Found = nullptr;
    if (::getgrgid_r(Gid, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return QString::fromLocal8Bit(Found->gr_name);
    return QString::number(Gid);
}

} // namespace

QString OwnerName(uid_t Uid)
{
    std::vector<char> Buffer(16384);
    passwd Entry{}, *Found = nullptr;
    if (::getpwuid_r(Uid, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return QString::fromLocal8Bit(Found->pw_name);
    return QString::number(Uid);
}

namespace {
// The groups the group database gives this user, which a new login would have.
std::vector<gid_t> DatabaseGroups()
{
    std::vector<char> Buffer(16384);
    passwd Entry{}, *Found = nullptr;
    if (::getpwuid_r(::geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) != 0 || !Found)
        return {};
    int Count = 64;
    std::vector<gid_t> Groups(static_cast<size_t>(Count));
    while (::getgrouplist(Found->pw_name, Found->pw_gid, Groups.data(), &Count) < 0)
        Groups.resize(size_t(Count));
    Groups.resize(size_t(Count));
    return Groups;
}

// The groups this process has.
std::vector<gid_t> ProcessGroups()
{
    std::vector<gid_t> Groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    const int Count = ::getgroups(int(Groups.size()), Groups.data());
    Groups.resize(size_t(std::max(Count, 0)));
    Groups.push_back(::getegid());
    return Groups;
}

bool Contains(const std::vector<gid_t>& Groups, gid_t Gid)
{
    return std::find(Groups.begin(), Groups.end(), Gid) != Groups.end();
}

QString Canonical(const QString& Port)
{
    std::unique_ptr<char, void (*)(void*)> Real(
        ::realpath(QFile::encodeName(Port).constData(), nullptr), &std::free);
    return Real ? QFile::decodeName(Real.get()) : QString();
}

// The sysfs folder of the USB device behind a tty node, or empty.
QString UsbDeviceFolder(const QString& Node)
{
    const QString Class = Canonical(QStringLiteral("/sys/class/tty/") + Node.section(u'/', -1) +
                                    QStringLiteral("/device"));
    for (QString Folder = Class; Folder.startsWith(QLatin1String("/sys/devices/"));
         Folder = Folder.section(u'/', 0, -2))
        if (QFile::exists(Folder + QStringLiteral("/idVendor")) &&
            QFile::exists(Folder + QStringLiteral("/power/control")))
            return Folder;
    return {};
}
} // namespace

TPortAccess PortAccess(const QString& Port)
{
    TPortAccess Access;
    const QString Node = Canonical(Port);
    struct stat Info;
    if (Node.isEmpty() || ::stat(QFile::encodeName(Node).constData(), &Info) != 0)
        return Access;
    Access.Node = Node;
    Access.Owner = OwnerName(Info.st_uid);
    Access.Group = GroupName(Info.st_gid);
    Access.Mode = Info.st_mode & 07777;
    Access.CanUse = ::euidaccess(QFile::encodeName(Node).constData(), R_OK | W_OK) == 0;
    Access.InGroup = Contains(ProcessGroups(), Info.st_gid);
    Access.GroupListsUser = Contains(DatabaseGroups(), Info.st_gid);
    return Access;
}

QString UserName() { return OwnerName(::geteuid()); }

qint64 RunningProgram(const QString& Name)
{
    TDirPtr Processes = OpenFolder("/proc");
    while (Processes) {
        const dirent* Entry = ::readdir(Processes.get());
        if (!Entry)
            break;
        const long long Pid = Number(Entry->d_name);
        if (Pid > 0 && Pid != ::getpid() && ProgramName(Pid) == Name)
            return Pid;
    }
    return 0;
}

QMap<QString, QString> UdevProperties(const QString& Port)
{
    QMap<QString, QString> Properties;
    struct stat Info;
    if (::stat(QFile::encodeName(Port).constData(), &Info) != 0 || !S_ISCHR(Info.st_mode))
        return Properties;
    QFile Record(
        QStringLiteral("/run/udev/data/c%1:%2").arg(major(Info.st_rdev)).arg(minor(Info.st_rdev)));
    if (!Record.open(QIODevice::ReadOnly))
        return Properties;
    while (!Record.atEnd()) {
        const QString Line = QString::fromLocal8Bit(Record.readLine(4096)).trimmed();
        if (Line.startsWith(QLatin1String("E:")) && Line.contains(u'='))
            Properties.insert(Line.mid(2).section(u'=', 0, 0), Line.section(u'=', 1, -1));
    }
    return Properties;
}

TUsbPower UsbPower(const QString& Port)
{
    const QString Node = ComPlatform::Canonical(Port);
    const QString Device = Node.isEmpty() ? QString() : ComPlatform::UsbDeviceFolder(Node);
    if (Device.isEmpty())
        return {};
    return {Device,
            (ComPlatform::FirstLine(Device + QStringLiteral("/idVendor")) + u':' +
             ComPlatform::FirstLine(Device + QStringLiteral("/idProduct")))
                .toLower(),
            ComPlatform::FirstLine(Device + QStringLiteral("/power/control"))};
}

TBrltty Brltty()
{
    TBrltty Found;
    for (const char* Path : {"/usr/bin/brltty", "/bin/brltty", "/usr/sbin/brltty", "/sbin/brltty"})
        if (::access(Path, X_OK) == 0) {
            Found.Program = QString::fromLatin1(Path);
            break;
        }
    // Its rules name each display's adapter, as ENV{PRODUCT}=="1a86/7523/*" (hexadecimal
    // without leading zeros) or as ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="7523".
    static const QRegularExpression Product(
        QStringLiteral("ENV\\{PRODUCT\\}==\"([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})/"));
    static const QRegularExpression Attributes(QStringLiteral(
        "ATTRS\\{idVendor\\}==\"([0-9a-fA-F]{4})\".*ATTRS\\{idProduct\\}==\"([0-9a-fA-F]{4})\""));
    for (const char* Folder : {"/usr/lib/udev/rules.d", "/lib/udev/rules.d", "/etc/udev/rules.d"}) {
        QDir Rules(QString::fromLatin1(Folder), QStringLiteral("*brltty*.rules"));
        for (const QString& Name : Rules.entryList(QDir::Files)) {
            QFile File(Rules.filePath(Name));
            if (!File.open(QIODevice::ReadOnly))
                continue;
            while (!File.atEnd()) {
                const QString Line = QString::fromLocal8Bit(File.readLine(4096));
                auto Match = Product.match(Line);
                if (!Match.hasMatch())
                    Match = Attributes.match(Line);
                if (!Match.hasMatch())
                    continue;
                const QString Pair = (Match.captured(1).rightJustified(4, u'0') + u':' +
                                      Match.captured(2).rightJustified(4, u'0'))
                                         .toLower();
                if (!Found.ClaimedIds.contains(Pair))
                    Found.ClaimedIds << Pair;
            }
        }
    }
    return Found;
}

TPortFault PortFault(int Error)
{
    switch (Error) {
    case EACCES:
    case EPERM:
        return TPortFault::Denied;
    case EBUSY:
        return TPortFault::Held;
    case ENOENT: // never there, or gone with its adapter: the caller knows which
        return TPortFault::Missing;
    case ENOTTY: // a file, a FIFO, or a device without line settings
        return TPortFault::NotSerial;
    case ENODEV:
    case ENXIO:
    case EIO: // a hang-up
        return TPortFault::Gone;
    case ETIMEDOUT:
        return TPortFault::NoAnswer;
    default:
        return TPortFault::Other;
    }
}

QString FaultAdvice(TPortFault, const QString&) { return {}; }

} // namespace ComPlatform
