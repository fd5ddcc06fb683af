// The port's errors, settings, opening and closing and the blocking transfers, on real ptys.
#include "serial/cport.h"
#include "serial/port_facts.h"
#include "serial/port_holders.h"
#include "tests/support/pty_pair.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cerrno>
#include <clocale>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>

namespace {

// Each test gets a fresh pty pair with the port pointed at it and no event thread, and every open,
// close and CTS callback is appended to Log so a test can assert the exact order of events.
struct PortTest : testing::Test
{
    TPtyPair Pty;
    QStringList Log; // before Port: destroying an open port still fires its close events
    TComPort Port;
    PortTest()
    {
        Port.SetPort(Pty.Path());
        Port.SetEvents(TComEvents()); // no thread: these tests look at the transfers
        Port.SetOnBeforeOpen([this](QObject*) { Log << "BeforeOpen"; });
        Port.SetOnAfterOpen([this](QObject*) { Log << "AfterOpen"; });
        Port.SetOnBeforeClose([this](QObject*) { Log << "BeforeClose"; });
        Port.SetOnAfterClose([this](QObject*) { Log << "AfterClose"; });
        Port.SetOnCTSChange([this](QObject*, bool On) { Log << QString("CTS%1").arg(On); });
    }
};

// Runs Action and returns the EComPort it throws. If nothing is thrown it records a non-fatal
// failure and returns a code-0 error, so the caller's later expectations still run and fail
// visibly.
template <class F> EComPort Raised(F&& Action)
{
    try {
        Action();
    } catch (const EComPort& E) {
        return E;
    }
    ADD_FAILURE() << "no EComPort raised";
    return EComPort::CreateNoWinCode(0);
}

} // namespace

// Code 1 appends the system error number in brackets. CreateNoWinCode leaves WinCode at -1 with a
// bare message, and code 25 has no text.
TEST(ComErrors, MessagesAsFormatted)
{
    EComPort Open(1, 2);
    EXPECT_EQ(Open.Message(), "Unable to open com port (Error: 2)");
    EXPECT_EQ(Open.Code(), 1);
    EXPECT_EQ(Open.WinCode(), 2);
    EComPort NotOpen = EComPort::CreateNoWinCode(24);
    EXPECT_EQ(NotOpen.Message(), "Port Not Open");
    EXPECT_EQ(NotOpen.WinCode(), -1);
    EXPECT_EQ(ComErrorText(18), "Link (un)registration failed");
    EXPECT_EQ(ComErrorText(14), "Cannot set property while connected");
    EXPECT_EQ(ComErrorText(25), "");
}

// The same link registered twice throws with no system code.
TEST(ComErrors, LinkRegisteredTwiceAndOnExceptionHandler)
{
    TComPort Port;
    TComLink Link;
    Port.RegisterLink(&Link);
    EComPort E = Raised([&] { Port.RegisterLink(&Link); });
    EXPECT_EQ(E.Message(), "Link (un)registration failed");
    EXPECT_EQ(E.WinCode(), -1);

    Port.SetPort("/dev/no-such-serial-device");
    TComExceptions Kind{};
    QString Message, WinMessage;
    int64_t WinError = 0;
    // With an OnException handler set, a failing Open does not throw: the handler gets the kind,
    // the message without the bracketed number, the errno and the system text, and the port stays
    // closed.
    Port.SetOnException(
        [&](QObject*, TComExceptions K, const QString& M, int64_t W, const QString& WM) {
            Kind = K;
            Message = M;
            WinError = W;
            WinMessage = WM;
        });
    EXPECT_NO_THROW(Port.Open());
    EXPECT_EQ(Kind, CE_OpenFailed);
    EXPECT_EQ(Message, "Unable to open com port");
    EXPECT_EQ(WinError, ENOENT);
    EXPECT_TRUE(WinMessage.startsWith("System Error.  Code: 2.\r\n"));
    EXPECT_FALSE(Port.Connected());
    EXPECT_EQ(Port.Handle(), -1);
}

// The input size of 1025 is stored as 1024. Choosing fcHardware also sets the RTS handshake.
// Changing a single XonXoff flag turns the preset into fcCustom, and setting a preset again brings
// it back.
TEST(ComSettings, ObjectsAndMasks)
{
    TComPort Port;
    Port.Buffer()->SetInputSize(1025);
    EXPECT_EQ(Port.Buffer()->InputSize(), 1024);
    Port.Buffer()->SetInputSize(-3);
    EXPECT_EQ(Port.Buffer()->InputSize(), -3);
    EXPECT_EQ(Port.FlowControl()->FlowControl(), fcNone);
    Port.FlowControl()->SetFlowControl(fcHardware);
    EXPECT_EQ(Port.FlowControl()->FlowControl(), fcHardware);
    EXPECT_EQ(Port.FlowControl()->ControlRTS(), rtsHandshake);
    Port.FlowControl()->SetXonXoffIn(true);
    EXPECT_EQ(Port.FlowControl()->FlowControl(), fcCustom);
    Port.FlowControl()->SetFlowControl(fcSoftware);
    EXPECT_EQ(Port.FlowControl()->FlowControl(), fcSoftware);
    EXPECT_EQ(EventsToMask(AllComEvents), 0x5FFu);
    EXPECT_TRUE(MaskToEvents(0x200).Empty());
    EXPECT_EQ(MaskToEvents(0x81), (TComEvents{evRxChar, evError}));
    // The default name COM1 maps to /dev/COM1, while a path is used as the device name unchanged.
    EXPECT_EQ(Port.Port(), "COM1");
    EXPECT_EQ(Port.DeviceName(), "/dev/COM1");
    Port.SetPort("/run/user/1000/serial/relay-sim");
    EXPECT_EQ(Port.DeviceName(), "/run/user/1000/serial/relay-sim");
}

// The second Open and the second Close do nothing, so each event fires once. CTS0 follows
// AfterOpen and precedes BeforeClose because a pty has no CTS line and reports it off.
TEST_F(PortTest, OpenAndCloseFireTheirEventsOnce)
{
    Port.Open();
    EXPECT_TRUE(Port.Connected());
    EXPECT_GE(Port.Handle(), 0);
    Port.Open();
    EXPECT_EQ(Log, QStringList({"BeforeOpen", "AfterOpen", "CTS0"}));
    Log.clear();
    Port.Close();
    Port.Close();
    EXPECT_EQ(Log, QStringList({"CTS0", "BeforeClose", "AfterClose"}));
    EXPECT_FALSE(Port.Connected());
    EXPECT_EQ(Port.Handle(), -1);
}

// A failed open fires only BeforeOpen, never AfterOpen.
TEST_F(PortTest, MissingDeviceAndHeldPortFailWithCodeOne)
{
    Port.SetPort("no-such-tty-here");
    EComPort Missing = Raised([&] { Port.Open(); });
    EXPECT_EQ(Missing.Code(), 1);
    EXPECT_EQ(Missing.WinCode(), ENOENT);
    EXPECT_EQ(Missing.Message(), QString("Unable to open com port (Error: %1)").arg(ENOENT));
    EXPECT_EQ(Log, QStringList({"BeforeOpen"}));
    EXPECT_FALSE(Port.Connected());

    // Another program holding the device (even as root, through the lock).
    Port.SetPort(Pty.Path());
    // An independent descriptor holding an exclusive flock plays the other program. The port's
    // open must then fail with EBUSY.
    int Other = open(Pty.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(Other, 0);
    ASSERT_EQ(flock(Other, LOCK_EX | LOCK_NB), 0);
    EComPort Busy = Raised([&] { Port.Open(); });
    EXPECT_EQ(Busy.Code(), 1);
    EXPECT_EQ(Busy.WinCode(), EBUSY);
    close(Other);

    // Who holds it is found without opening it: another process's descriptor, named; this
    // process's own is not another program.
    EXPECT_TRUE(PortHolders(Pty.Path()).isEmpty());
    {
        // sleep with the pty as its stdin gives another process a descriptor on the node.
        // PortHolders finds it and names the command with its pid.
        QProcess Holder;
        Holder.setStandardInputFile(Pty.Path());
        Holder.start("sleep", {"30"});
        ASSERT_TRUE(Holder.waitForStarted());
        const QList<TPortHolder> Holders = PortHolders(Pty.Path());
        ASSERT_EQ(Holders.size(), 1);
        EXPECT_EQ(DescribePortHolders(Holders), QString("sleep (pid %1)").arg(Holder.processId()));
        Holder.kill();
        Holder.waitForFinished();
    }

    // The field's lock file counts only when its process holds the device: then the port is
    // refused without the node being opened, since opening it would raise DTR and RTS on the
    // holder's line. /run/lock is everyone's, so a lock naming a process without the device
    // (pid 1), or no process at all, is passed by with a warning and left as it is. A stale one
    // (its process gone) is taken over, and removed at close.
    const QByteArray Lock = "/run/lock/LCK..pts_" + Pty.Path().section('/', -1).toLatin1();
    // WriteLock replaces the lock file's content each time. PidText right-justifies the pid to 10
    // characters plus a newline, 11 bytes, which is the size checked after a stale lock is taken
    // over.
    const auto WriteLock = [&](const QByteArray& Text) {
        const int Fd = open(Lock.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(Fd, 0);
        ASSERT_EQ(write(Fd, Text.constData(), size_t(Text.size())), Text.size());
        close(Fd);
    };
    const auto PidText = [](qint64 Pid) {
        return QByteArray::number(Pid).rightJustified(10, ' ') + '\n';
    };
    // These cases run only where /run/lock is writable. Cleanup unlinks the lock file when the
    // scope ends, whatever the outcome.
    if (access("/run/lock", W_OK) == 0) {
        const std::unique_ptr<const char, int (*)(const char*)> Cleanup(Lock.constData(), &unlink);
        {
            QProcess Holder;
            Holder.setStandardInputFile(Pty.Path());
            Holder.start("sleep", {"30"});
            ASSERT_TRUE(Holder.waitForStarted());
            WriteLock(PidText(Holder.processId()));
            // The inotify watch reports any IN_OPEN on the pty node. A nonblocking read returning
            // -1 after the refused Open shows the node was never opened.
            const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(inotify_add_watch(Watch, Pty.Path().toLocal8Bit().constData(), IN_OPEN), 0);
            EXPECT_EQ(Raised([&] { Port.Open(); }).WinCode(), EBUSY);
            char Event[256];
            EXPECT_EQ(read(Watch, Event, sizeof Event), -1) << "the node was opened";
            close(Watch);
            Holder.kill();
            Holder.waitForFinished();
        }
        // Two lock files that no holder backs: pid 1, which has no descriptor on the pty, and text
        // that names no process. Each time Open succeeds with the same warning PortLockWarning
        // gives, and the file is left byte for byte as written.
        for (const auto& [Text, Why] :
             {std::pair{PidText(1), QString("(pid 1), which ")},
              std::pair{QByteArray("26 garbage\n"), QString(" names no process")}}) {
            WriteLock(Text);
            EXPECT_TRUE(PortHolders(Pty.Path()).isEmpty());
            EXPECT_TRUE(PortLockWarning(Pty.Path()).contains(Why))
                << PortLockWarning(Pty.Path()).toStdString();
            Port.Open();
            EXPECT_TRUE(Port.LockWarning().startsWith("the lock file " + QString(Lock) +
                                                      " (owned by " + UserName() + ")"))
                << Port.LockWarning().toStdString();
            EXPECT_EQ(Port.LockWarning(), PortLockWarning(Pty.Path()));
            // The kernel's exclusion still holds for this open.
            const int Other =
                open(Pty.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // Even while the lock file is passed by, a second open either fails or cannot take the
            // exclusive flock.
            EXPECT_TRUE(Other < 0 || flock(Other, LOCK_EX | LOCK_NB) != 0);
            if (Other >= 0)
                close(Other);
            Port.Close();
            QFile Left(Lock);
            EXPECT_TRUE(Left.open(QIODevice::ReadOnly) && Left.readAll() == Text)
                << "another's lock file was changed";
        }
        // The child exits at once and is reaped, so its pid names no running process, which makes
        // the lock stale. Open takes it over without a warning, rewriting it in the 11-byte form,
        // and Close removes it.
        const pid_t Gone = fork();
        if (Gone == 0)
            _exit(0);
        waitpid(Gone, nullptr, 0);
        WriteLock(PidText(Gone));
        Port.Open();
        EXPECT_EQ(Port.LockWarning(), "");
        EXPECT_EQ(QFile(Lock).open(QIODevice::ReadOnly) ? QFile(Lock).size() : -1, 11);
        Port.Close();
        EXPECT_FALSE(QFile::exists(Lock));
    }

    // A second port on a device this one holds.
    Port.Open();
    // A second TComPort on a device this process already holds is refused with EBUSY, the same as
    // another program would be.
    TComPort Second;
    Second.SetPort(Pty.Path());
    EXPECT_EQ(Raised([&] { Second.Open(); }).WinCode(), EBUSY);
    Port.Close();
    // Once closed, the device is free for others.
    int After = open(Pty.Path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(After, 0);
    EXPECT_EQ(flock(After, LOCK_EX | LOCK_NB), 0);
    close(After);
}

// On a closed port, Write and Read throw code 24 without a system code, but WriteStr of an empty
// string returns 0.
TEST_F(PortTest, TransfersOnAClosedPort)
{
    char Byte = 'x';
    EComPort E = Raised([&] { Port.Write(&Byte, 1); });
    EXPECT_EQ(E.Code(), 24);
    EXPECT_EQ(E.WinCode(), -1);
    EXPECT_EQ(E.Message(), "Port Not Open");
    EXPECT_EQ(Raised([&] { Port.Read(&Byte, 1); }).Code(), 24);
    EXPECT_EQ(Port.WriteStr(QString()), 0);
}

// Settings made while closed are only stored, then applied at Open. They are checked through
// tcgetattr on the real handle. The line is set local, without hang-up on close, and non-canonical
// with no echo.
TEST_F(PortTest, SettingsStoredWhileClosedAreAppliedOnOpen)
{
    Port.SetBaudRate(br115200);
    Port.SetDataBits(dbSeven);
    Port.Parity()->SetBits(prEven);
    Port.SetStopBits(sbTwoStopBits);
    Port.Open();
    termios T{};
    ASSERT_EQ(tcgetattr(Port.Handle(), &T), 0);
    EXPECT_EQ(cfgetospeed(&T), speed_t(B115200));
    // A pty forces CS8 and no PARENB on itself; the other bits stay as set.
    EXPECT_FALSE(T.c_cflag & PARODD);
    EXPECT_TRUE(T.c_cflag & CSTOPB);
    EXPECT_TRUE(T.c_cflag & CLOCAL);
    EXPECT_FALSE(T.c_cflag & HUPCL);
    EXPECT_FALSE(T.c_lflag & (ICANON | ECHO));

    // While open a setter applies at once; inside an update only the final EndUpdate does.
    Port.BeginUpdate();
    Port.SetBaudRate(br9600);
    Port.SetDataBits(dbEight);
    Port.Parity()->SetBits(prMark);
    ASSERT_EQ(tcgetattr(Port.Handle(), &T), 0);
    EXPECT_EQ(cfgetospeed(&T), speed_t(B115200));
    Port.EndUpdate();
    ASSERT_EQ(tcgetattr(Port.Handle(), &T), 0);
    EXPECT_EQ(cfgetospeed(&T), speed_t(B9600));
    EXPECT_TRUE(T.c_cflag & CMSPAR);
    EXPECT_TRUE(T.c_cflag & PARODD);
    Port.EndUpdate(); // without BeginUpdate: nothing

    // 1.5 stop bits is rejected on this device. While open the setter itself throws code 7
    // carrying EINVAL.
    EComPort E = Raised([&] { Port.SetStopBits(sbOne5StopBits); });
    EXPECT_EQ(E.Code(), 7);
    EXPECT_EQ(E.WinCode(), EINVAL);
}

// The same stored setting makes Open's apply step fail. The device is closed again, Handle is -1,
// and AfterOpen never fires.
TEST_F(PortTest, FailedApplyStepClosesTheDeviceAgain)
{
    Port.SetStopBits(sbOne5StopBits);
    EComPort E = Raised([&] { Port.Open(); });
    EXPECT_EQ(E.Code(), 7);
    EXPECT_FALSE(Port.Connected());
    EXPECT_EQ(Port.Handle(), -1);
    EXPECT_EQ(Log, QStringList({"BeforeOpen"}));
}

// With the default timeouts a read never waits: 0 bytes within 100 ms when nothing is queued.
// InputCount shows what remains after a partial Read, and ReadStr with a count of 0 returns 0 and
// empties Str.
TEST_F(PortTest, ReadsReturnAtOnceWithWhatIsThere)
{
    Port.Open();
    char Buf[8] = {};
    QElapsedTimer T;
    T.start();
    EXPECT_EQ(Port.Read(Buf, 8), 0);
    EXPECT_LT(T.elapsed(), 100);
    Pty.Send("12345");
    ASSERT_TRUE(PumpUntil([&] { return Port.InputCount() == 5; }));
    EXPECT_EQ(Port.Read(Buf, 3), 3);
    EXPECT_EQ(QByteArray(Buf, 3), "123");
    EXPECT_EQ(Port.InputCount(), 2);
    QString Str;
    EXPECT_EQ(Port.ReadStr(Str, 10), 2);
    EXPECT_EQ(Str, "45");
    EXPECT_EQ(Port.ReadStr(Str, 0), 0);
    EXPECT_TRUE(Str.isEmpty());
}

// A read interval of 0 with a total constant of 150 makes Read wait out the whole 150 ms for 10
// bytes and then return the 2 that came. The 140 ms bound allows for timer slack.
TEST_F(PortTest, ReadTotalTimeoutWaitsAndGivesThePartialCount)
{
    Port.Open();
    Port.Timeouts()->SetReadInterval(0);
    Port.Timeouts()->SetReadTotalConstant(150);
    Pty.Send("ab");
    char Buf[10];
    QElapsedTimer T;
    T.start();
    EXPECT_EQ(Port.Read(Buf, 10), 2);
    EXPECT_GE(T.elapsed(), 140);
}

// Control bytes such as 0x19 and 0x18 go out unchanged, with no translation.
TEST_F(PortTest, WritesGoOutAndTimeOutWithThePartialCount)
{
    Port.Open();
    EXPECT_EQ(Port.WriteStr("AB\r"), 3);
    EXPECT_EQ(Pty.Receive(3), QByteArray("AB\r"));
    const char Cmd[2] = {0x19, 0x18};
    EXPECT_EQ(Port.Write(Cmd, 2), 2);
    EXPECT_EQ(Pty.Receive(2), QByteArray(Cmd, 2));

    // Nobody reads the device side: the write ends at its limit with what went in.
    Port.Timeouts()->SetWriteTotalMultiplier(0);
    Port.Timeouts()->SetWriteTotalConstant(200);
    QByteArray Big(4 * 1024 * 1024, 'z');
    QElapsedTimer T;
    T.start();
    int Written = Port.Write(Big.constData(), int(Big.size()));
    EXPECT_GT(Written, 0);
    EXPECT_LT(Written, Big.size());
    EXPECT_GE(T.elapsed(), 190);
    EXPECT_LT(T.elapsed(), 1000);
}

TEST_F(PortTest, TextConversionReplacesWhatTheCodePageLacks)
{
    Port.Open();
    // In the C locale the default code page is ASCII.
    std::string Was = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_CTYPE, "C");
    EXPECT_EQ(Port.WriteStr(QString::fromUtf8("A\u263A\u00e9B")), 4);
    setlocale(LC_CTYPE, Was.c_str());
    EXPECT_EQ(Pty.Receive(4), QByteArray("A??B"));
    // With code page 1252, é encodes to 0xE9 and € to 0x80, and 0xE9 read back decodes to é.
    Port.SetCodePage(1252);
    EXPECT_EQ(Port.WriteUnicodeString(QString::fromUtf8("\u00e9\u20ac")), 2);
    EXPECT_EQ(Pty.Receive(2), QByteArray("\xE9\x80"));
    Pty.Send("\xE9");
    ASSERT_TRUE(PumpUntil([&] { return Port.InputCount() == 1; }));
    QString Str;
    EXPECT_EQ(Port.ReadUnicodeString(Str, 5), 1);
    EXPECT_EQ(Str, QString::fromUtf8("\u00e9"));
}

// A pty has no modem lines: Signals is empty, the DTR and RTS setters do not throw, and the drain
// time is 0.
TEST_F(PortTest, LineStateOnAPtyHasNoLines)
{
    Port.Open();
    EXPECT_TRUE(Port.Signals().Empty());
    EXPECT_NO_THROW(Port.SetDTR(true));
    EXPECT_NO_THROW(Port.SetRTS(false));
    EXPECT_TRUE(Port.LastErrors().Empty());
    EXPECT_EQ(Port.OutputCount(), 0);
    const char Record[] = "OPEN PORT 10\r";
    Port.Write(Record, 13);
    EXPECT_EQ(Port.OutputDrainTime().count(), 0); // a pty has no line
    Pty.Send("xyz");
    ASSERT_TRUE(PumpUntil([&] { return Port.InputCount() == 3; }));
    // ClearBuffer(true, false) empties the input side only.
    Port.ClearBuffer(true, false);
    EXPECT_EQ(Port.InputCount(), 0);
}

// Setting the same path while open does nothing. A different path closes and reopens the port with
// the full event sequence. The sync method is refused with code 14 while open, yet setting its
// current value does not throw.
TEST_F(PortTest, SettingPortReopensAndSyncMethodIsRefusedWhileOpen)
{
    Port.Open();
    Log.clear();
    Port.SetPort(Pty.Path());
    EXPECT_TRUE(Log.isEmpty());
    TPtyPair Other;
    Port.SetPort(Other.Path());
    EXPECT_EQ(
        Log, QStringList({"CTS0", "BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "CTS0"}));
    EXPECT_TRUE(Port.Connected());
    EComPort E = Raised([&] { Port.SetSyncMethod(smNone); });
    EXPECT_EQ(E.Code(), 14);
    EXPECT_EQ(Port.SyncMethod(), smThreadSync);
    Port.SetSyncMethod(smThreadSync); // same value: nothing
}

// Bits per character are a start bit, the data bits, an optional parity bit and the stop bits, and
// the time is rounded up to whole microseconds. For 14 characters at 9600 baud, 140 bits take
// 14583.3 µs, giving 14584. With 5 data bits and 1.5 stop bits, 7.5 bits times 2 at 1000 baud
// gives 15000 µs.
TEST(ComLineTime, FollowsTheRateAndTheCharacterFrame)
{
    using std::chrono::microseconds;
    EXPECT_EQ(LineTime(1, 9600, dbEight, false, sbOneStopBit), microseconds(1042)); // 10 bits
    EXPECT_EQ(LineTime(14, 9600, dbEight, false, sbOneStopBit), microseconds(14584));
    EXPECT_EQ(LineTime(3, 9600, dbSeven, true, sbTwoStopBits), microseconds(3438));   // 11 bits
    EXPECT_EQ(LineTime(2, 1000, dbFive, false, sbOne5StopBits), microseconds(15000)); // 7.5 bits
    EXPECT_EQ(LineTime(0, 9600, dbEight, false, sbOneStopBit), microseconds(0));
    // A rate of 0 yields 0 rather than a division by zero.
    EXPECT_EQ(LineTime(100, 0, dbEight, false, sbOneStopBit), microseconds(0));
    // A whole 64 KiB queue at 110 baud does not overflow.
    EXPECT_EQ(LineTime(65536, 110, dbEight, true, sbTwoStopBits), microseconds(7149381819));
}
