// Link control: the connect handshake, the receive dispatcher, import and export, on the main
// thread, over the window's serial port and the window as a TLinkView. The link's state is its
// own: each TLinkControl holds one exchange.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

class EComPort;
class TCustomComPort;
class TLinkView;

// Import lines that could not be stored, kept for one box: the first few in full (their text
// shortened), the rest counted, so a device sending garbage cannot grow the box or memory.
class TBadLines
{
public:
    static constexpr int ListedLines = 10;
    static constexpr int ShownCharacters = 40;

    void Add(std::uint8_t Line, const QString& Text);
    bool IsEmpty() const { return FListed.isEmpty(); }
    // The box's text, one line each, then how many more; empties the list.
    QString Take();

private:
    QStringList FListed;
    int FMore = 0;
};

// Puts Port on the relay controller's line: 9600 baud, 8 data bits, no parity, one stop bit,
// no flow control, DTR and RTS held inactive, a receive event for every arrival.
void SetUpLinkPort(TCustomComPort& Port);

// What received bytes are for: the handshake's answer ("con"), import lines ("get"), nothing
// during and after an export ("set"); none before the first Connect. Only Connect, Import and
// Export change it.
enum class TLinkMode { lmNone, lmConnect, lmGet, lmSet };

class TLinkControl
{
public:
    // The bytes one receive event reads at a time.
    static constexpr int RxBufferSize = 600;

    TLinkControl(TLinkView& View, TCustomComPort& Port);

    // Told, with the port's name, once the link has closed because its device went away, before
    // the loss is shown: the window may watch for the adapter to come back.
    std::function<void(const QString& Port)> OnLinkLost;

    // The port Connect opens; empty: Connect shows the port dialog instead. Kept after
    // DisConnect and after a lost device, forgotten when the port fails to open or no box
    // answers.
    const QString& SelectedPort() const { return FSelectedPort; }
    void SetSelectedPort(const QString& Value) { FSelectedPort = Value; }
    TLinkMode LinkMode() const { return FLinkMode; }
    void SetLinkMode(TLinkMode Value) { FLinkMode = Value; }
    // The import line being received, and the lines completed since the last Import.
    const QString& RxLine() const { return FRxLine; }
    std::int32_t RxLineCount() const { return FRxLineCount; }
    // The bytes the last receive event read, from index 0.
    const std::array<std::uint8_t, RxBufferSize>& RxBuffer() const { return FRxBuffer; }
    // A box answered the handshake on the open port, until DisConnect or a lost device.
    bool Connected() const { return FConnected; }
    // The port of the connected box; empty while not connected.
    const QString& ConnectedPort() const { return FConnectedPort; }

    // Connect / DisConnect.
    void ConnectClick();
    // Import: the read request; the lines arrive through Receive.
    void ImportClick();
    // Export: the write request, then every record, paced. Once a stop signal has come it
    // ends before the next record with EExchangeStopped (silent in a handler).
    void ExportClick();
    // The port's receive event: Count bytes are waiting.
    void Receive(int Count);
    // The port's device hung up or went away (the port's lost-device event). The link is closed
    // and the reason shown once this event has returned, or, while a handshake or an export
    // runs, when it ends: an export's failing write then says it, and nothing else does.
    void DeviceLost(int Error);
    // Stores one received line into the item with that number.
    void ApplyImportedLine(std::uint8_t Line, const QString& Text);
    // Sends the records of every item, paced, with the progress bar.
    void ExportConfiguration();

    // A handshake or an export is pausing: a second exchange started now would interleave
    // two byte streams to the device, so the buttons that start one are ignored meanwhile.
    bool Busy() const { return FBusy; }
    // Records of the last export written whole: after a failed write, those the box has.
    int RecordsSent() const { return FRecordsSent; }

private:
    // A write of an exchange failed: an export's failure says which records went out; a device
    // that is gone leaves the link closed, disconnected, its port still chosen.
    void BrokeOff(EComPort& Error, bool Exporting);
    void SendRecords();
    void WriteByte(std::uint8_t Byte);
    void SendRequest(std::uint8_t Code);
    void EnterConnectedState();
    void LeaveConnectedState();
    // Closes a link whose device was lost and shows why, unless it was closed meanwhile.
    void EndLostLink();
    void ReportBadLines();

    TLinkView& FView;
    TCustomComPort& FPort;
    QString FSelectedPort;
    TLinkMode FLinkMode = TLinkMode::lmNone;
    QString FRxLine;
    std::int32_t FRxLineCount = 0;
    std::array<std::uint8_t, RxBufferSize> FRxBuffer{};
    bool FConnected = false;
    QString FConnectedPort;
    bool FBusy = false;
    int FRecordsSent = 0;
    int FLostError = 0;          // the open link's device was lost, with this error, not yet told
    bool FReporting = false;     // a box about bad lines is up; later ones wait for it to close
    bool FReportQueued = false;  // a report is already on its way
    bool FImportRefused = false; // a line of the running import could not be stored
    TBadLines FBadLines;         // import lines that could not be stored, reported after the event
    QObject FReportContext;      // cancels a pending report when the link control goes
};
