// The Windows serial interface behind the component: the comm API on one overlapped handle. The
// only file with the comm headers.
//
// Choices made here, each right on Windows and needed under Wine on a pseudo-terminal:
// - Exclusive open (share mode 0). Windows refuses a second open with ERROR_ACCESS_DENIED; Wine
//   lets it through, so under Wine two programs can share a port.
// - DTR and RTS that the settings hold inactive are dropped by the first call after the open,
//   before anything else reaches the driver (drivers raise them on open).
// - Modem-line calls that the device does not have (ERROR_INVALID_FUNCTION, ERROR_NOT_SUPPORTED,
//   ERROR_INVALID_PARAMETER: Wine on a pseudo-terminal) mean "no lines", as on Linux; a device
//   that refuses to wait for modem-line events so is waited on without them.
// - An empty event mask from WaitCommEvent means "look at the queue": Windows gives one when the
//   mask changes during the wait, Wine on a pseudo-terminal every time and at once (as an aborted
//   wait). The queue (ClearCommError) then tells whether bytes arrived since the last look and
//   whether the output drained; when it tells nothing, the waiter sleeps on its stop and wake
//   events for a while (4 ms, doubling to 64 ms while nothing happens) before asking again, so
//   it never spins. A duplicate EV_RXCHAR this may give on Windows
//   is harmless: the component reads only what the queue holds.
// - ClearCommError clears the driver's error flags, so the flags this layer's own looks find are
//   kept and handed to the component's next ClearCommError.
// - "Return on the first byte" reads (ReadIntervalTimeout and ReadTotalTimeoutMultiplier
//   MAXDWORD) ask only for what the queue holds, or for one byte when it is empty: Windows ends
//   them as its documentation says, and Wine, which waits out the whole constant for a larger
//   request, ends them as soon as the byte is there.
// - A transfer ended by this layer's own PurgeComm reports ERROR_CANCELLED; ERROR_OPERATION_ABORTED
//   is left for what the system aborted (an adapter pulled out).
// - Line time comes from what was written and when (TLineClock), as on Linux.
#include "serial/platform/serial_device.h"

#include <windows.h>
#undef CreateFile

#include <QLoggingCategory>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(SerialLog, "morvel.serial", QtInfoMsg)

namespace ComPlatform {

namespace {

thread_local int ThreadLastError = 0;

bool Fail(int Error)
{
    ThreadLastError = Error;
    return false;
}

bool FailLast() { return Fail(int(::GetLastError())); }

// The device has no such line or function (a pseudo-terminal under Wine).
// ERROR_SUCCESS: Wine refuses DTR and RTS on a pseudo-terminal without an error number.
bool NoSuchLine(DWORD Error)
{
    return Error == ERROR_INVALID_FUNCTION || Error == ERROR_NOT_SUPPORTED ||
           Error == ERROR_INVALID_PARAMETER || Error == ERROR_SUCCESS;
}

// The modem-line events, which a device without modem lines may refuse to wait for.
constexpr uint32_t LineEvents = EV_CTS | EV_DSR | EV_RLSD | EV_RING;

// How long the waiter sleeps after an empty event mask that the queue did not explain: from the
// first to the last, doubling while nothing happens, from the first again after any event or
// wake (a write done: an answer may follow at once).
constexpr DWORD FirstPauseMs = 4, LastPauseMs = 64;

DWORD MsLeft(const TDeadline& Deadline)
{
    const int Left = Deadline.MsLeft();
    return Left < 0 ? INFINITE : DWORD(Left);
}

} // namespace

// The handle shared with the records of the transfers under way on it: a record that goes
// while its transfer runs, and the close, settle it under Lock, so the driver never writes into
// a record that is gone nor a closed handle is waited on.
struct TPortHandle
{
    HANDLE Handle = INVALID_HANDLE_VALUE;
    std::mutex Lock;
    std::set<TSystemTransfer*> Issued;
    std::atomic<int> ReadsUnderWay{0}; // started and not yet ended or settled
};

struct TSystemTransfer
{
    OVERLAPPED Ov{};
    HANDLE Event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::shared_ptr<TPortHandle> Port;
    bool Issued = false;      // the driver has the record
    bool CountedRead = false; // a read counted in Port->ReadsUnderWay

    ~TSystemTransfer()
    {
        if (Port) {
            std::lock_guard G(Port->Lock);
            Settle();
        }
        if (Event)
            ::CloseHandle(Event);
    }
    // Cancels the transfer if it still runs and waits for its end. Port->Lock held.
    void Settle()
    {
        if (!Issued)
            return;
        DWORD Ignored = 0;
        ::CancelIoEx(Port->Handle, &Ov);
        ::GetOverlappedResult(Port->Handle, &Ov, &Ignored, TRUE);
        Issued = false;
        Port->Issued.erase(this);
        if (std::exchange(CountedRead, false))
            --Port->ReadsUnderWay;
    }
};

int LastError() { return ThreadLastError; }
void SetLastError(int Error) { ThreadLastError = Error; }
int PendingError() { return ERROR_IO_PENDING; }
int NotOpenError() { return ERROR_INVALID_HANDLE; }

QString SystemErrorText(int Error)
{
    wchar_t* Text = nullptr;
    const DWORD Length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(Error), 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    QString Result = Length ? QString::fromWCharArray(Text, int(Length)).trimmed()
                            : QStringLiteral("system error %1").arg(Error);
    if (Text)
        ::LocalFree(Text);
    while (Result.endsWith(u'.'))
        Result.chop(1); // the callers end the sentence
    return Result;
}

struct TDevice::TImpl
{
    std::shared_ptr<TPortHandle> Port = std::make_shared<TPortHandle>();
    HANDLE Wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr); // mask set, purge, write done
    OVERLAPPED WaitOv{};                                          // the event waiter's
    std::atomic<uint32_t> Mask{0};
    std::atomic<unsigned> MaskGeneration{0};
    std::atomic<unsigned> AbortGeneration{0};
    std::atomic<bool> TxPending{false};
    std::atomic<uint32_t> KeptErrors{0};   // driver error flags this layer's looks cleared
    std::atomic<bool> NoLineEvents{false}; // the device refused to wait for modem-line events

    // The mask the driver is given for the component's Mask.
    uint32_t DriverMask(uint32_t Mask) const { return NoLineEvents ? Mask & ~LineEvents : Mask; }

    std::mutex Lock; // the fields below
    TCommTimeouts Timeouts;
    TDCB Frame = [] {
        TDCB Dcb;
        Dcb.BaudRate = 9600;
        return Dcb;
    }();
    int InQueueSize = 1024;
    TLineClock Line;
    uint64_t BytesRead = 0; // handed out by reads since the open
    uint64_t BytesSeen = 0; // read plus queued at the last look that reported EV_RXCHAR
    bool RxBaselineSet = false;

    HANDLE H() const { return Port->Handle; }

    // ClearCommError for this layer's own looks: the error flags are kept for the component.
    bool Status(COMSTAT& Stat)
    {
        DWORD Errors = 0;
        if (!::ClearCommError(H(), &Errors, &Stat))
            return false;
        KeptErrors |= Errors;
        return true;
    }

    // What the queue tells since the last look: new bytes, the output drained, line errors.
    uint32_t QueueEvents(uint32_t WatchMask)
    {
        COMSTAT Stat{};
        if (!Status(Stat))
            return 0; // the next wait reports the failure
        uint32_t Found = 0;
        bool Drained;
        {
            std::lock_guard G(Lock);
            Drained =
                Stat.cbOutQue == 0 && Line.Left(std::chrono::steady_clock::now()).count() <= 0;
            const uint64_t Received = BytesRead + Stat.cbInQue;
            if (!RxBaselineSet) {
                BytesSeen = BytesRead;
                RxBaselineSet = true;
            }
            // While a read is under way its bytes are in neither count: any queued byte counts.
            if (Received > BytesSeen || (Port->ReadsUnderWay > 0 && Stat.cbInQue > 0)) {
                BytesSeen = Received;
                Found |= EV_RXCHAR;
                if (InQueueSize > 0 && int64_t(Stat.cbInQue) >= int64_t(InQueueSize) * 8 / 10)
                    Found |= EV_RX80FULL;
            }
        }
        if (TxPending && Drained) {
            TxPending = false;
            Found |= EV_TXEMPTY;
        }
        if (KeptErrors.load() & (CE_FRAME | CE_OVERRUN | CE_RXPARITY | CE_RXOVER))
            Found |= EV_ERR;
        if (KeptErrors.load() & CE_BREAK)
            Found |= EV_BREAK;
        return Found & WatchMask;
    }

    // Ends Ov from the system's result; Error 0 for success.
    void Finish(TOverlapped& Ov, DWORD Error, DWORD Transferred)
    {
        Ov.Pending = false;
        Ov.Done = int(std::min<DWORD>(Transferred, DWORD(std::max(Ov.Count, 0))));
        if (Error == ERROR_OPERATION_ABORTED && Ov.AbortGeneration != AbortGeneration)
            Error = ERROR_CANCELLED; // this layer's own purge, not the system
        Ov.Failed = Error != 0;
        Ov.Error = int(Error);
        Ov.LastByte = TDeadline::TClock::now();
        qCDebug(SerialLog).noquote().nospace()
            << (Ov.Write ? "write " : "read ") << Ov.Done << "/" << Ov.Count
            << (Error ? QStringLiteral(" failed: %1").arg(SystemErrorText(int(Error))) : QString())
            << ": " << QByteArray(Ov.Buffer, Ov.Done).toHex(' ');
        std::lock_guard G(Lock);
        if (Ov.System && std::exchange(Ov.System->CountedRead, false))
            --Port->ReadsUnderWay; // with BytesRead below, under the same lock
        if (Ov.Write && Ov.Done > 0) {
            Line.Written(TransmitTime(Ov.Done, Frame), std::chrono::steady_clock::now());
            TxPending = true;
            ::SetEvent(Wake);
        } else if (!Ov.Write) {
            BytesRead += uint64_t(Ov.Done);
        }
    }

    // The record of Ov, settled and ready for a new transfer.
    TSystemTransfer& Record(TOverlapped& Ov)
    {
        if (!Ov.System)
            Ov.System = std::make_shared<TSystemTransfer>();
        TSystemTransfer& R = *Ov.System;
        if (R.Port) {
            std::lock_guard G(R.Port->Lock);
            R.Settle();
        }
        R.Port = Port;
        R.Ov = OVERLAPPED{};
        R.Ov.hEvent = R.Event;
        ::ResetEvent(R.Event);
        return R;
    }

    // Starts Ov's transfer of Count bytes (Ov prepared); as the seam's ReadFile/WriteFile.
    bool Start(TOverlapped& Ov, DWORD Count)
    {
        TSystemTransfer& R = Record(Ov);
        if (!R.Event)
            return FailLast();
        Ov.Pending = true;
        if (!Ov.Write) {
            ++Port->ReadsUnderWay;
            R.CountedRead = true;
        }
        std::unique_lock G(Port->Lock);
        const BOOL Done = Ov.Write ? ::WriteFile(H(), Ov.Buffer, Count, nullptr, &R.Ov)
                                   : ::ReadFile(H(), Ov.Buffer, Count, nullptr, &R.Ov);
        const DWORD Error = Done ? 0 : ::GetLastError();
        if (Error == ERROR_IO_PENDING) {
            R.Issued = true;
            Port->Issued.insert(&R);
            return Fail(PendingError());
        }
        DWORD Transferred = 0;
        if (Done)
            ::GetOverlappedResult(H(), &R.Ov, &Transferred, FALSE);
        G.unlock();
        Finish(Ov, Error, Transferred);
        return Ov.Failed ? Fail(Ov.Error) : true;
    }
};

TDevice::TDevice(std::unique_ptr<TImpl> Impl) : F(std::move(Impl)) {}

TDevice::~TDevice()
{
    CloseHandle();
    if (F->Wake)
        ::CloseHandle(F->Wake);
    if (F->WaitOv.hEvent)
        ::CloseHandle(F->WaitOv.hEvent);
}

// Handles are small numbers in practice; the component only tells open (>= 0) from closed.
int TDevice::Handle() const
{
    return F->H() == INVALID_HANDLE_VALUE ? -1
                                          : int(reinterpret_cast<intptr_t>(F->H()) & 0x7FFFFFFF);
}

QString TDevice::LockWarning() const { return {}; }

std::unique_ptr<TDevice> TDevice::CreateFile(const QString& Name, const TDCB& Lines)
{
    const std::wstring Path = Name.toStdWString();
    HANDLE H = ::CreateFileW(Path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (H == INVALID_HANDLE_VALUE) {
        const DWORD Error = ::GetLastError();
        qCDebug(SerialLog) << "open" << Name << "failed:" << SystemErrorText(int(Error));
        Fail(int(Error));
        return nullptr;
    }
    auto Abandon = [H, &Name](DWORD Error) {
        qCDebug(SerialLog) << "open" << Name << "given up:" << SystemErrorText(int(Error));
        ::CloseHandle(H);
        Fail(int(Error));
        return nullptr;
    };
    // A file or another kind of device opens too; only a character device may be a port.
    if (::GetFileType(H) != FILE_TYPE_CHAR)
        return Abandon(ERROR_INVALID_FUNCTION);
    // The driver raised DTR and RTS on the open; a box that resets on DTR must see them drop at
    // once, before any other call delays it.
    // Whatever refuses the comm calls (the console, NUL, a printer) is no serial port.
    DCB Probe{};
    Probe.DCBlength = sizeof Probe;
    auto NoCommDevice = [&] { return !::GetCommState(H, &Probe); };
    for (const auto& [Shift, Clear] :
         {std::pair{fDtrControlShift, DWORD(CLRDTR)}, std::pair{fRtsControlShift, DWORD(CLRRTS)}})
        if (((Lines.Flags >> Shift) & 3) == 0 && !::EscapeCommFunction(H, Clear)) {
            const DWORD Error = ::GetLastError();
            if (NoCommDevice())
                return Abandon(ERROR_INVALID_FUNCTION);
            if (!NoSuchLine(Error))
                return Abandon(Error);
        }
    if (NoCommDevice())
        return Abandon(ERROR_INVALID_FUNCTION);
    auto Impl = std::make_unique<TImpl>();
    Impl->Port->Handle = H;
    Impl->WaitOv.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!Impl->Wake || !Impl->WaitOv.hEvent)
        return Abandon(::GetLastError());
    qCDebug(SerialLog) << "opened" << Name;
    return std::unique_ptr<TDevice>(new TDevice(std::move(Impl)));
}

bool TDevice::SetupComm(int InQueue, int OutQueue)
{
    if (!::SetupComm(F->H(), DWORD(std::max(InQueue, 0)), DWORD(std::max(OutQueue, 0))))
        return FailLast();
    std::lock_guard G(F->Lock);
    F->InQueueSize = InQueue;
    return true;
}

bool TDevice::SetCommState(const TDCB& Dcb)
{
    qCDebug(SerialLog).nospace() << "line " << Dcb.BaudRate << " baud, " << Dcb.ByteSize
                                 << " bits, parity " << Dcb.Parity << ", stop " << Dcb.StopBits
                                 << ", flags 0x" << Qt::hex << Dcb.Flags;
    if (Dcb.StopBits > 2 || Dcb.ByteSize < 5 || Dcb.ByteSize > 8 || Dcb.Parity > 4 ||
        Dcb.BaudRate == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    DCB D{};
    D.DCBlength = sizeof D;
    if (!::GetCommState(F->H(), &D))
        return FailLast();
    D.BaudRate = Dcb.BaudRate;
    D.fBinary = TRUE; // Windows supports binary transfers only
    D.fParity = (Dcb.Flags & fParity) != 0;
    D.fOutxCtsFlow = (Dcb.Flags & fOutxCtsFlow) != 0;
    D.fOutxDsrFlow = (Dcb.Flags & fOutxDsrFlow) != 0;
    D.fDtrControl = (Dcb.Flags >> fDtrControlShift) & 3;
    D.fDsrSensitivity = (Dcb.Flags & fDsrSensitivity) != 0;
    D.fTXContinueOnXoff = (Dcb.Flags & fTXContinueOnXoff) != 0;
    D.fOutX = (Dcb.Flags & fOutX) != 0;
    D.fInX = (Dcb.Flags & fInX) != 0;
    D.fErrorChar = (Dcb.Flags & fErrorChar) != 0;
    D.fNull = (Dcb.Flags & fNull) != 0;
    D.fRtsControl = (Dcb.Flags >> fRtsControlShift) & 3;
    D.fAbortOnError = FALSE; // errors are read with ClearCommError, transfers go on
    D.XonLim = Dcb.XonLim;
    D.XoffLim = Dcb.XoffLim;
    D.ByteSize = Dcb.ByteSize;
    D.Parity = Dcb.Parity;
    D.StopBits = Dcb.StopBits;
    D.XonChar = Dcb.XonChar;
    D.XoffChar = Dcb.XoffChar;
    D.ErrorChar = Dcb.ErrorChar;
    D.EofChar = Dcb.EofChar;
    D.EvtChar = Dcb.EvtChar;
    if (!::SetCommState(F->H(), &D))
        return FailLast();
    std::lock_guard G(F->Lock);
    F->Frame = Dcb;
    return true;
}

bool TDevice::SetCommTimeouts(const TCommTimeouts& Timeouts)
{
    COMMTIMEOUTS T{Timeouts.ReadIntervalTimeout, Timeouts.ReadTotalTimeoutMultiplier,
                   Timeouts.ReadTotalTimeoutConstant, Timeouts.WriteTotalTimeoutMultiplier,
                   Timeouts.WriteTotalTimeoutConstant};
    if (!::SetCommTimeouts(F->H(), &T))
        return FailLast();
    std::lock_guard G(F->Lock);
    F->Timeouts = Timeouts;
    return true;
}

bool TDevice::SetCommMask(uint32_t Mask)
{
    // A wait under way ends with an empty mask, as Windows documents.
    if (!::SetCommMask(F->H(), F->DriverMask(Mask)))
        return FailLast();
    F->Mask = Mask;
    ++F->MaskGeneration;
    ::SetEvent(F->Wake);
    return true;
}

TWaitResult TDevice::WaitCommEvent(uint32_t& Occurred, TWaitHandle StopEvent, int TimeoutMs)
{
    TImpl& I = *F;
    Occurred = 0;
    const TDeadline Deadline =
        TimeoutMs >= 0 ? TDeadline::AfterMs(uint64_t(TimeoutMs)) : TDeadline();
    auto Stopped = [StopEvent] {
        return StopEvent && ::WaitForSingleObject(StopEvent, 0) == WAIT_OBJECT_0;
    };
    unsigned Generation = I.MaskGeneration;
    DWORD PauseMs = FirstPauseMs;
    for (;;) {
        const uint32_t Mask = I.Mask;
        if (I.MaskGeneration != Generation) {
            if (Mask == 0)
                return TWaitResult::Event; // the mask was cleared: the wait ends without events
            Generation = I.MaskGeneration;
        }
        if (Stopped())
            return TWaitResult::Stopped;
        DWORD Got = 0, Ignored = 0;
        ::ResetEvent(I.WaitOv.hEvent);
        DWORD Error = 0;
        // Windows refuses a wait without a mask; with none there is only the stop to wait for.
        if (I.DriverMask(Mask) != 0 && !::WaitCommEvent(I.H(), &Got, &I.WaitOv))
            Error = ::GetLastError();
        if (NoSuchLine(Error) && Error && !I.NoLineEvents && (Mask & LineEvents)) {
            // A device without modem lines (Wine on a pseudo-terminal: ERROR_NOT_SUPPORTED)
            // refuses to wait for their events: they never occur on it, so wait without them.
            I.NoLineEvents = true;
            if (!::SetCommMask(I.H(), I.DriverMask(Mask))) {
                FailLast();
                return TWaitResult::Failed;
            }
            continue;
        }
        if (Error == ERROR_IO_PENDING) {
            const HANDLE Waits[] = {I.WaitOv.hEvent, StopEvent};
            const DWORD Result =
                ::WaitForMultipleObjects(StopEvent ? 2 : 1, Waits, FALSE, MsLeft(Deadline));
            if (Result == WAIT_OBJECT_0) {
                Error =
                    ::GetOverlappedResult(I.H(), &I.WaitOv, &Ignored, FALSE) ? 0 : ::GetLastError();
            } else {
                // Stopped or timed out: take the wait back before its record is used again.
                const DWORD Failed = Result == WAIT_FAILED ? ::GetLastError() : 0;
                ::CancelIoEx(I.H(), &I.WaitOv);
                const bool Completed = ::GetOverlappedResult(I.H(), &I.WaitOv, &Ignored, TRUE);
                if (Result == WAIT_OBJECT_0 + 1)
                    return TWaitResult::Stopped;
                if (Failed) {
                    Fail(int(Failed));
                    return TWaitResult::Failed;
                }
                if (!Completed || !(Got & Mask))
                    return TWaitResult::TimedOut;
                // It ended just as the time ran out: its events count.
            }
        }
        if (Error) {
            // An aborted wait on a device that still answers is an empty mask (Wine on a
            // pseudo-terminal aborts every wait while nothing is queued); on one that does not,
            // the device went away or failed.
            COMSTAT Stat{};
            if (Error != ERROR_OPERATION_ABORTED || !I.Status(Stat)) {
                Fail(int(Error == ERROR_OPERATION_ABORTED ? ::GetLastError() : Error));
                return TWaitResult::Failed;
            }
            Got = 0;
        }
        // Only bytes that arrived since the last look count (Wine reports EV_RXCHAR for as long
        // as bytes are queued; Windows for each arrival).
        Got = (Got & Mask & ~uint32_t(EV_RXCHAR)) | I.QueueEvents(Mask);
        if (Got & EV_TXEMPTY)
            I.TxPending = false;
        if (Got) {
            if (Stopped()) // the stop wins over what fell due meanwhile
                return TWaitResult::Stopped;
            Occurred = Got;
            return TWaitResult::Event;
        }
        // An empty mask the queue did not explain: pause before asking again.
        const HANDLE Pauses[] = {I.Wake, StopEvent};
        const DWORD Result = ::WaitForMultipleObjects(StopEvent ? 2 : 1, Pauses, FALSE,
                                                      std::min(PauseMs, MsLeft(Deadline)));
        if (Result == WAIT_OBJECT_0 + 1)
            return TWaitResult::Stopped;
        PauseMs = Result == WAIT_OBJECT_0 ? FirstPauseMs : std::min(PauseMs * 2, LastPauseMs);
        if (Result == WAIT_FAILED) {
            FailLast();
            return TWaitResult::Failed;
        }
        if (Deadline.Expired())
            return TWaitResult::TimedOut;
    }
}

void TDevice::ForgetStopEvent()
{
    // Every wait takes its stop event afresh: nothing is kept between waits.
}

bool TDevice::WriteFile(const void* Buffer, int Count, TOverlapped& Ov)
{
    auto System = std::move(Ov.System);
    Ov = TOverlapped{};
    Ov.System = std::move(System);
    Ov.Write = true;
    Ov.Buffer = static_cast<char*>(const_cast<void*>(Buffer));
    Ov.Count = std::max(Count, 0);
    Ov.AbortGeneration = F->AbortGeneration;
    return F->Start(Ov, DWORD(Ov.Count));
}

bool TDevice::ReadFile(void* Buffer, int Count, TOverlapped& Ov)
{
    auto System = std::move(Ov.System);
    Ov = TOverlapped{};
    Ov.System = std::move(System);
    Ov.Buffer = static_cast<char*>(Buffer);
    Ov.Count = std::max(Count, 0);
    Ov.AbortGeneration = F->AbortGeneration;
    DWORD Ask = DWORD(Ov.Count);
    bool FirstByte;
    {
        std::lock_guard G(F->Lock);
        const TCommTimeouts& T = F->Timeouts;
        FirstByte = T.ReadIntervalTimeout == MAXDWORD && T.ReadTotalTimeoutMultiplier == MAXDWORD &&
                    T.ReadTotalTimeoutConstant != 0 && T.ReadTotalTimeoutConstant != MAXDWORD;
    }
    if (FirstByte && Ask > 0) {
        COMSTAT Stat{};
        if (!F->Status(Stat))
            return FailLast();
        Ask = Stat.cbInQue > 0 ? std::min(Ask, DWORD(Stat.cbInQue)) : 1;
    }
    return F->Start(Ov, Ask);
}

bool TDevice::GetOverlappedResult(TOverlapped& Ov, int& Transferred, bool Wait)
{
    TSystemTransfer* R = Ov.System.get();
    if (Ov.Pending && R && R->Issued) {
        DWORD Count = 0;
        DWORD Error = 0;
        if (!::GetOverlappedResult(F->H(), &R->Ov, &Count, Wait ? TRUE : FALSE)) {
            Error = ::GetLastError();
            if (Error == ERROR_IO_INCOMPLETE) {
                Transferred = Ov.Done;
                return Fail(PendingError());
            }
        }
        {
            std::lock_guard G(F->Port->Lock);
            R->Issued = false;
            F->Port->Issued.erase(R);
        }
        F->Finish(Ov, Error, Count);
    } else if (Ov.Pending) {
        F->Finish(Ov, ERROR_INVALID_HANDLE, 0); // the port was closed under it
    }
    Transferred = Ov.Done;
    return Ov.Failed ? Fail(Ov.Error) : true;
}

bool TDevice::PurgeComm(uint32_t Flags)
{
    qCDebug(SerialLog) << "purge" << Qt::hex << Flags;
    if (Flags & (PURGE_TXABORT | PURGE_RXABORT))
        ++F->AbortGeneration;
    if (!::PurgeComm(F->H(), Flags))
        return FailLast();
    {
        std::lock_guard G(F->Lock);
        if (Flags & PURGE_RXCLEAR)
            F->RxBaselineSet = false; // the queue is empty: count arrivals from here
        if (Flags & PURGE_TXCLEAR)
            F->Line.Purged();
    }
    if (Flags & PURGE_TXCLEAR)
        F->TxPending = false;
    ::SetEvent(F->Wake);
    return true;
}

std::chrono::microseconds TDevice::LineTimeLeft()
{
    std::lock_guard G(F->Lock);
    return F->Line.Left(std::chrono::steady_clock::now());
}

bool TDevice::ClearCommError(uint32_t& Errors, TComStat& Stat, bool OutQueue)
{
    Errors = 0;
    DWORD Flags = 0;
    COMSTAT S{};
    if (!::ClearCommError(F->H(), &Flags, &S))
        return FailLast();
    Errors = Flags | F->KeptErrors.exchange(0);
    Stat.Flags = (S.fCtsHold ? 0x1u : 0) | (S.fDsrHold ? 0x2u : 0) | (S.fRlsdHold ? 0x4u : 0) |
                 (S.fXoffHold ? 0x8u : 0) | (S.fXoffSent ? 0x10u : 0) | (S.fEof ? 0x20u : 0) |
                 (S.fTxim ? 0x40u : 0);
    Stat.cbInQue = S.cbInQue;
    Stat.cbOutQue = OutQueue ? S.cbOutQue : 0;
    return true;
}

bool TDevice::GetCommModemStatus(uint32_t& ModemStat)
{
    ModemStat = 0;
    DWORD Lines = 0;
    if (!::GetCommModemStatus(F->H(), &Lines))
        return NoSuchLine(::GetLastError()) ? true : FailLast();
    ModemStat = Lines & (MS_CTS_ON | MS_DSR_ON | MS_RING_ON | MS_RLSD_ON);
    return true;
}

bool TDevice::EscapeCommFunction(uint32_t Function)
{
    if (Function < SETXOFF || Function > CLRBREAK || Function == 7)
        return Fail(ERROR_INVALID_PARAMETER);
    if (::EscapeCommFunction(F->H(), Function))
        return true;
    const DWORD Error = ::GetLastError();
    if (NoSuchLine(Error) && Function >= SETRTS)
        return true;
    return Fail(int(Error));
}

bool TDevice::TransmitCommChar(char Ch)
{
    return ::TransmitCommChar(F->H(), Ch) ? true : FailLast();
}

bool TDevice::CloseHandle()
{
    TPortHandle& P = *F->Port;
    std::lock_guard G(P.Lock);
    if (P.Handle == INVALID_HANDLE_VALUE)
        return true;
    qCDebug(SerialLog) << "close";
    // Transfers still under way end here; their records hear of it when they are asked.
    for (TSystemTransfer* R : std::set<TSystemTransfer*>(P.Issued))
        R->Settle();
    ::CloseHandle(P.Handle);
    P.Handle = INVALID_HANDLE_VALUE;
    return true;
}

} // namespace ComPlatform
