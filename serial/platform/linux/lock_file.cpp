// The field's lock file for a serial device: /run/lock/LCK..<name>, taken before open(), which
// raises DTR and RTS on the holder's live line, as serial programs do.
//
// Choices made here:
// - The owner's pid as ten characters and a newline, made atomically by link() from a file of
//   our own, so no other program ever reads a half-written lock.
// - /run/lock is writable by everyone, so a lock file is believed only when its process is seen
//   holding the device (/proc/PID/fd), or, where its descriptors are closed to this user, when
//   that process could have written the file and could open the device. Anything else (no pid,
//   unreadable, a process without the device) is reported and passed by: the device is still
//   opened exclusively by flock and TIOCEXCL, which no other user can fake.
// - Taken over when its owner is gone and this user may remove it, removed at close. Another
//   user's file is never removed unless it is proven stale. Root respects it too.
// - Where /run/lock is missing or not writable for the user, the device is opened without it.
#include "serial/platform/linux/lock_file.h"
#include "serial/platform/linux/proc_facts.h"
#include "serial/platform/linux/retried.h"
#include "serial/platform/system_facts.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace ComPlatform {

namespace {

// Whether process Pid runs as a user that wrote a file owned by FileOwner and may open the
// device Node, from /proc/PID/status, which every user may read.
bool CouldHold(pid_t Pid, uid_t FileOwner, const struct stat& Node)
{
    QFile Status(QStringLiteral("/proc/%1/status").arg(Pid));
    if (!Status.open(QIODevice::ReadOnly))
        return false;
    long long Uid = -1;
    QList<QByteArray> Groups;
    for (const QByteArray& Line : Status.read(16384).split('\n')) {
        const QList<QByteArray> Fields = Line.simplified().split(' ');
        if (Fields.size() >= 3 && Fields[0] == "Uid:")
            Uid = Fields[2].toLongLong(); // the effective one
        else if (Fields[0] == "Gid:" && Fields.size() >= 3)
            Groups << Fields[2];
        else if (Fields[0] == "Groups:")
            Groups << Fields.mid(1);
    }
    if (Uid < 0 || (uid_t(Uid) != FileOwner && FileOwner != 0))
        return false;
    if (Uid == 0 || (Node.st_mode & 06) == 06)
        return true;
    if (uid_t(Uid) == Node.st_uid)
        return (Node.st_mode & 0600) == 0600;
    const QByteArray Group = QByteArray::number(Node.st_gid);
    return (Node.st_mode & 060) == 060 && Groups.contains(Group);
}

// The lock's pid as the field writes it ("%10d\n"; some write it without padding): digits
// between blanks and nothing else. 0 when it is anything else.
pid_t StrictOwner(int Fd)
{
    char Text[32] = {};
    const ssize_t N = Retried([&] { return ::pread(Fd, Text, sizeof Text - 1, 0); });
    if (N <= 0)
        return 0;
    const char* P = Text;
    while (*P == ' ')
        ++P;
    const char* Digits = P;
    long long Pid = 0;
    while (*P >= '0' && *P <= '9' && Pid <= 1 << 30)
        Pid = Pid * 10 + (*P++ - '0');
    const bool Blank = std::all_of(P, static_cast<const char*>(Text + N),
                                   [](char C) { return C == '\n' || C == ' ' || C == '\r'; });
    return P > Digits && Blank && Pid > 0 && Pid < 1 << 30 ? pid_t(Pid) : 0;
}

// Removes the lock file at Lock if it is still the one open as Fd and its owner is still gone.
// The flock keeps two programs that both found it stale from removing each other's new lock;
// the one that does not get it looks again.
void RemoveStaleLock(const std::string& Lock, int Fd)
{
    struct stat Held, Now;
    if (Retried([&] { return flock(Fd, LOCK_EX | LOCK_NB); }) == 0 && fstat(Fd, &Held) == 0 &&
        ::stat(Lock.c_str(), &Now) == 0 && Held.st_ino == Now.st_ino && Held.st_dev == Now.st_dev &&
        !Alive(StrictOwner(Fd)))
        ::unlink(Lock.c_str());
}

} // namespace

TLockCheck CheckLock(const std::string& Lock, const struct stat& Node, int* FdOut)
{
    TLockCheck Check;
    if (FdOut)
        *FdOut = -1;
    struct stat File;
    if (::lstat(Lock.c_str(), &File) != 0)
        return Check; // Absent
    const QString Named = QStringLiteral("the lock file %1 (owned by %2)")
                              .arg(QFile::decodeName(Lock.c_str()), OwnerName(File.st_uid));
    auto Unproven = [&](const QString& Why) {
        Check.State = TLockCheck::Unproven;
        Check.Why = Named + u' ' + Why;
        return Check;
    };
    if (!S_ISREG(File.st_mode))
        return Unproven(QStringLiteral("is not a file"));
    const int Fd = Retried(
        [&] { return ::open(Lock.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); });
    if (Fd < 0) {
        if (errno == ENOENT)
            return Check; // let go of meanwhile
        return Unproven(QStringLiteral("cannot be read (%1)")
                            .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    Check.Pid = StrictOwner(Fd);
    if (FdOut)
        *FdOut = Fd;
    else
        ::close(Fd);
    if (!Check.Pid)
        return Unproven(QStringLiteral("names no process"));
    if (!Alive(Check.Pid)) {
        // In /run/lock (sticky) only the file's owner and root may remove it.
        if (::geteuid() == 0 || File.st_uid == ::geteuid()) {
            Check.State = TLockCheck::Stale;
            return Check;
        }
        return Unproven(
            QStringLiteral("names pid %1, which has ended, and only its owner may remove it")
                .arg(Check.Pid));
    }
    const int Open = HoldsDevice(Check.Pid, Node);
    if (Open == 1 || (Open < 0 && CouldHold(Check.Pid, File.st_uid, Node))) {
        Check.State = TLockCheck::Held;
        Check.Seen = Open == 1;
        return Check;
    }
    const QString Program = ProgramName(Check.Pid);
    return Unproven(
        QStringLiteral("names %1 (pid %2), which %3")
            .arg(Program.isEmpty() ? QStringLiteral("a program") : Program)
            .arg(Check.Pid)
            .arg(Open == 0
                     ? QStringLiteral("does not have the port open")
                     : QStringLiteral("could not have written it or could not open the port")));
}

QString LockWarning(const TLockCheck& Check)
{
    if (Check.State != TLockCheck::Unproven)
        return {};
    return Check.Why +
           QStringLiteral(": not believed; the port is opened with the kernel's exclusion alone");
}

QString PortLockWarning(const QString& Port)
{
    const QByteArray Path = QFile::encodeName(Port);
    struct stat Node;
    const std::string Lock = LockPath(Path);
    if (Lock.empty() || ::stat(Path.constData(), &Node) != 0 || !S_ISCHR(Node.st_mode))
        return {};
    return LockWarning(CheckLock(Lock, Node));
}

int TakeLock(const std::string& Lock, const struct stat& Node, bool& Taken, QString& Warning)
{
    Taken = false;
    Warning.clear();
    char Pid[16];
    const int Length = std::snprintf(Pid, sizeof Pid, "%10d\n", int(::getpid()));
    const std::string Temporary = std::string(LockFolder) + "/LTMP." + std::to_string(::getpid());
    TLockCheck Check;
    for (int Attempt = 0; Attempt < 5; ++Attempt) {
        int Held = -1;
        Check = CheckLock(Lock, Node, &Held);
        if (Check.State == TLockCheck::Stale)
            RemoveStaleLock(Lock, Held);
        if (Held >= 0)
            ::close(Held);
        switch (Check.State) {
        case TLockCheck::Held:
            return EBUSY;
        case TLockCheck::Unproven:
            Warning = LockWarning(Check);
            return 0;
        case TLockCheck::Stale:
            continue; // removed, or another program is taking it over: look again
        case TLockCheck::Absent:
            break;
        }
        ::unlink(Temporary.c_str());
        const int Fd = Retried([&] {
            return ::open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        });
        if (Fd < 0)
            return errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT ? 0
                                                                                          : errno;
        const bool Written = Retried([&] { return ::write(Fd, Pid, size_t(Length)); }) == Length;
        ::close(Fd);
        const int Linked =
            Written ? Retried([&] { return ::link(Temporary.c_str(), Lock.c_str()); }) : -1;
        const int Error = Written ? errno : EIO;
        ::unlink(Temporary.c_str());
        if (Linked == 0) {
            Taken = true;
            return 0;
        }
        if (Error != EEXIST)
            return Error;
    }
    if (Check.State != TLockCheck::Stale)
        return EBUSY; // taken and let go of by others all along
    // A stale lock that would not go (a read-only folder): nothing holds the device by it.
    Warning =
        QStringLiteral(
            "the lock file %1 names pid %2, which has ended, and cannot be removed: the port is "
            "opened with the kernel's exclusion alone")
            .arg(QFile::decodeName(Lock.c_str()))
            .arg(Check.Pid);
    return 0;
}

void ReleaseLock(const std::string& Lock)
{
    const int Fd = Retried([&] { return ::open(Lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); });
    if (Fd < 0)
        return;
    const bool Ours = StrictOwner(Fd) == ::getpid();
    ::close(Fd);
    if (Ours)
        ::unlink(Lock.c_str());
}

} // namespace ComPlatform
