// The Windows serial layer against a COM port with the relay simulator behind it (under Wine: a
// port mapped to the simulator's pseudo-terminal, named by MORVEL_TEST_COM_PORT, e.g. "COM5"),
// and the meaning of Windows' error numbers, which only Windows can produce for real.
#include "serial/platform/serial_device.h"
#include "serial/platform/wait_event.h"
#include "serial/port_list.h"
#include "serial/port_reason.h"

#include "device/protocol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include <windows.h>
#undef CreateFile

using namespace ComPlatform;

namespace {

QString TestPort() { return qEnvironmentVariable("MORVEL_TEST_COM_PORT"); }

TDCB Line9600()
{
    TDCB Dcb;
    Dcb.BaudRate = 9600;
    Dcb.Flags = fBinary; // DTR and RTS disabled: dropped from the first call on
    return Dcb;
}

std::unique_ptr<TDevice> OpenTestPort()
{
    auto Device = TDevice::CreateFile(::PortDeviceName(TestPort()), Line9600());
    if (!Device)
        return nullptr;
    TCommTimeouts ReturnAtOnce; // the component's default: a read takes what is queued
    if (!Device->SetupComm(4096, 2048) || !Device->SetCommState(Line9600()) ||
        !Device->SetCommTimeouts(ReturnAtOnce))
        return nullptr;
    return Device;
}

bool WriteByte(TDevice& Device, char Byte)
{
    TOverlapped Ov;
    int Done = 0;
    return (Device.WriteFile(&Byte, 1, Ov) || LastError() == PendingError()) &&
           Device.GetOverlappedResult(Ov, Done, true) && Done == 1;
}

// The CPU time this process has used so far, in milliseconds.
double ProcessCpuMs()
{
    FILETIME Created, Exited, Kernel, User;
    ::GetProcessTimes(::GetCurrentProcess(), &Created, &Exited, &Kernel, &User);
    auto Ms = [](const FILETIME& T) {
        return double((uint64_t(T.dwHighDateTime) << 32) | T.dwLowDateTime) / 10000.0;
    };
    return Ms(Kernel) + Ms(User);
}

} // namespace

TEST(WindowsLayer, ExchangesBytesWithTheBoxAndIdlesWithoutSpinningAndCloseReleases)
{
    if (TestPort().isEmpty())
        GTEST_SKIP() << "MORVEL_TEST_COM_PORT names no port with the simulator behind it";
    {
        auto Device = OpenTestPort();
        ASSERT_TRUE(Device) << SystemErrorText(LastError()).toStdString();
        // Every event, as the component's event thread asks: a port without modem lines (Wine's)
        // refuses to wait for theirs, and must still report the others.
        ASSERT_TRUE(Device->SetCommMask(EV_RXCHAR | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD |
                                        EV_RING | EV_BREAK | EV_ERR | EV_RX80FULL));

        // The handshake: prefix and code, each written on its own; the box answers "1".
        ASSERT_TRUE(WriteByte(*Device, char(CommandPrefix)));
        ASSERT_TRUE(WriteByte(*Device, char(CommandConnect)));
        QByteArray Answer;
        const TDeadline Deadline = TDeadline::AfterMs(5000);
        while (Answer.isEmpty() && !Deadline.Expired()) {
            uint32_t Occurred = 0;
            const TWaitResult R = Device->WaitCommEvent(Occurred, NoWaitHandle, Deadline.MsLeft());
            ASSERT_NE(R, TWaitResult::Failed) << SystemErrorText(LastError()).toStdString();
            if (!(Occurred & EV_RXCHAR))
                continue;
            char Buffer[64];
            TOverlapped Ov;
            int Got = 0;
            ASSERT_TRUE(Device->ReadFile(Buffer, sizeof Buffer, Ov) ||
                        LastError() == PendingError());
            ASSERT_TRUE(Device->GetOverlappedResult(Ov, Got, true));
            Answer.append(Buffer, Got);
        }
        ASSERT_FALSE(Answer.isEmpty()) << "no answer to the handshake";
        EXPECT_EQ(uint8_t(Answer.front()), ConnectAnswer);

        // Idle: the waiter sleeps (Wine answers every wait at once with an empty mask), and
        // the stop event ends it promptly.
        TWaitEvent Stop;
        std::atomic<int> Result{-1};
        const double CpuBefore = ProcessCpuMs();
        std::thread Waiter([&] {
            uint32_t Occurred = 0;
            TWaitResult R;
            do
                R = Device->WaitCommEvent(Occurred, Stop.Handle(), -1);
            while (R == TWaitResult::Event);
            Result = int(R);
        });
        ::Sleep(2000);
        const double Used = ProcessCpuMs() - CpuBefore;
        const TDeadline Stopping = TDeadline::AfterMs(1000);
        Stop.SetEvent();
        Waiter.join();
        EXPECT_FALSE(Stopping.Expired()) << "the stop took longer than a second";
        EXPECT_EQ(Result, int(TWaitResult::Stopped));
        EXPECT_LT(Used, 200.0) << "the idle waiter used " << Used << " ms of CPU in 2 s";
        std::printf("idle waiter: %.1f ms CPU in 2 s\n", Used);

        // A transfer under way when the port closes ends, and its record goes safely after.
        TOverlapped Pending;
        char Buffer[16];
        TCommTimeouts Blocking{0, 0, 0, 100, 1000}; // a read that waits for all 16 bytes
        ASSERT_TRUE(Device->SetCommTimeouts(Blocking));
        const bool Started = Device->ReadFile(Buffer, sizeof Buffer, Pending);
        ASSERT_TRUE(Started || LastError() == PendingError());
        EXPECT_TRUE(Device->CloseHandle());
        int Got = 0;
        EXPECT_FALSE(Started ? false : Device->GetOverlappedResult(Pending, Got, true));
    }
    // Closed means released: the port opens again.
    EXPECT_TRUE(OpenTestPort()) << SystemErrorText(LastError()).toStdString();
}

TEST(WindowsLayer, RefusedOpensSayWhyInWords)
{
    // No such port.
    EXPECT_FALSE(TDevice::CreateFile(::PortDeviceName(QStringLiteral("COM231")), Line9600()));
    EXPECT_EQ(LastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(PortFailureReason(QStringLiteral("COM231"), LastError())
                    .contains(QLatin1String("no such port")));

    // A file is no serial port, and stays as it was.
    QTemporaryDir Folder;
    const QString Path = QDir::toNativeSeparators(Folder.filePath(QStringLiteral("box.toml")));
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("kept");
    File.close();
    EXPECT_FALSE(TDevice::CreateFile(Path, Line9600()));
    EXPECT_TRUE(PortFailureReason(Path, LastError()).contains(QLatin1String("not a serial port")));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_EQ(File.readAll(), "kept");
    // A folder refuses the open as a held port does, and is told as what it is.
    EXPECT_FALSE(TDevice::CreateFile(QDir::toNativeSeparators(Folder.path()), Line9600()));
    EXPECT_TRUE(PortFailureReason(QDir::toNativeSeparators(Folder.path()), LastError())
                    .contains(QLatin1String("not a serial port")));

    // What only Windows gives: an exclusive open refused, an adapter pulled out.
    EXPECT_TRUE(PortHeldError(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(PortFailureReason(QStringLiteral("COM3"), ERROR_ACCESS_DENIED)
                    .contains(QLatin1String("in use by another program")));
    for (const int Unplugged :
         {ERROR_GEN_FAILURE, ERROR_DEVICE_REMOVED, ERROR_OPERATION_ABORTED, ERROR_NOT_READY}) {
        EXPECT_TRUE(DeviceGone(Unplugged)) << Unplugged;
        EXPECT_TRUE(PortFailureReason(QStringLiteral("COM3"), Unplugged)
                        .contains(QLatin1String("not there any more")));
    }
    EXPECT_FALSE(DeviceGone(ERROR_CANCELLED)); // a transfer this program aborted
    EXPECT_TRUE(PortFailureReason(QStringLiteral("COM3"), ERROR_INVALID_FUNCTION)
                    .contains(QLatin1String("not a serial port")));
}
