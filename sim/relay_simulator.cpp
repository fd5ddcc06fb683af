/*
 * Models the relay controller's side of the serial link as a byte-driven state machine. Receive
 * first runs Advance and then sends each byte to IdleByte, which looks for a 0x19 prefix and a
 * request code, or to ExportByte while an export is open. Replies build up in FWrites and log
 * entries in FEvents until TakeWrites and TakeEvents empty them. The caller should call Advance at
 * the time NextDeadline returns so that late answers and export timeouts fire. After a hang-up
 * nothing further is processed.
 */
#include "sim/relay_simulator.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr char CommandPrefix = 0x19;
constexpr char CommandConnect = 0x18;
constexpr char CommandGet = 0x1A;
constexpr char CommandSet = 0x1B;
constexpr char CarriageReturn = 0x0D;
// Record indices 0 to ItemCount-1 are item records; reaching ItemCount means only the closing 0x0D
// may follow.
constexpr int FinalRecord = ItemCount; // index of the lone 0x0D after the 59 records
// A text record longer than any field the tool can hold is no export.
constexpr size_t MaxRecordBytes = 64 * 1024 + 1;

const char* KindWord(TSimEventKind Kind)
{
    switch (Kind) {
    case TSimEventKind::Request:
        return "request";
    case TSimEventKind::Answer:
        return "answer";
    case TSimEventKind::Line:
        return "line";
    case TSimEventKind::Record:
        return "record";
    case TSimEventKind::End:
        return "end";
    case TSimEventKind::Stored:
        return "stored";
    case TSimEventKind::Abandoned:
        return "abandoned";
    case TSimEventKind::Ignored:
        return "ignored";
    case TSimEventKind::Hangup:
        return "hangup";
    }
    return "?";
}
} // namespace

std::string HexBytes(std::string_view Bytes)
{
    std::string Text;
    char Hex[4];
    for (const char B : Bytes) {
        // Each byte becomes two lowercase hex digits separated by single spaces, so "\r\n" gives
        // "0d 0a".
        std::snprintf(Hex, sizeof Hex, "%02x", static_cast<unsigned char>(B));
        if (!Text.empty())
            Text += ' ';
        Text += Hex;
    }
    return Text;
}

std::string FormatSimEvent(const TSimEvent& Event)
{
    char Time[32];
    // Microseconds are shown as milliseconds with three decimals: 12345678 us prints as
    // "12345.678".
    std::snprintf(Time, sizeof Time, "%lld.%03lld", static_cast<long long>(Event.TimeUs / 1000),
                  static_cast<long long>(Event.TimeUs % 1000));
    std::string Text = std::string(Time) + ' ' + KindWord(Event.Kind);
    if (Event.Line > 0)
        Text += ' ' + std::to_string(Event.Line);
    if (!Event.Word.empty())
        Text += ' ' + Event.Word;
    if (!Event.Bytes.empty())
        Text += ' ' + HexBytes(Event.Bytes);
    return Text;
}

TRelaySimulator::TRelaySimulator(TSimOptions Options, TRelayConfig Config)
    : FOptions(std::move(Options)), FConfig(std::move(Config))
{
}

void TRelaySimulator::Receive(std::string_view Bytes, std::int64_t NowUs)
{
    // Due answers and timeouts run before the new bytes, so a stalled export is dropped before
    // these bytes could add to it.
    Advance(NowUs);
    for (const char Byte : Bytes) {
        if (FHangup)
            break; // the line is gone: what follows never reached the device
        if (FExport)
            ExportByte(Byte, NowUs);
        else
            IdleByte(Byte, NowUs);
    }
    // Noise collected across this call is logged as a single Ignored event.
    FlushIgnored(NowUs);
}

void TRelaySimulator::Advance(std::int64_t NowUs)
{
    if (FHangup)
        return;
    // The partition keeps times still in the future at the front and moves the due times to the
    // end, where they are counted and then erased.
    const auto Due = std::partition(FAnswersDue.begin(), FAnswersDue.end(),
                                    [NowUs](std::int64_t At) { return At > NowUs; });
    const auto Count = FAnswersDue.end() - Due;
    FAnswersDue.erase(Due, FAnswersDue.end());
    for (auto I = Count; I > 0; --I)
        SendAnswer(NowUs);
    // The comparison is strict, so an export with no byte for exactly the timeout is still alive;
    // NextDeadline adds 1 to match.
    if (FExport && FOptions.ExportTimeoutUs > 0 &&
        NowUs - FExport->LastByteUs > FOptions.ExportTimeoutUs)
        Abandon("stalled", NowUs);
}

std::optional<std::int64_t> TRelaySimulator::NextDeadline() const
{
    if (FHangup)
        return std::nullopt;
    std::optional<std::int64_t> Next;
    const auto Consider = [&Next](std::int64_t At) { Next = Next ? std::min(*Next, At) : At; };
    for (const std::int64_t At : FAnswersDue)
        Consider(At);
    if (FExport && FOptions.ExportTimeoutUs > 0)
        Consider(FExport->LastByteUs + FOptions.ExportTimeoutUs + 1);
    return Next;
}

std::vector<TSimWrite> TRelaySimulator::TakeWrites() { return std::exchange(FWrites, {}); }

std::vector<TSimEvent> TRelaySimulator::TakeEvents() { return std::exchange(FEvents, {}); }

bool TRelaySimulator::TakeStored() { return std::exchange(FStored, false); }

void TRelaySimulator::IdleByte(char Byte, std::int64_t NowUs)
{
    if (FPrefix) {
        FPrefix = false;
        // Unread noise is logged before the request so the event order follows the order of the
        // bytes.
        if (Byte == CommandConnect || Byte == CommandGet || Byte == CommandSet) {
            FlushIgnored(NowUs);
            Request(Byte, NowUs);
            return;
        }
        // The byte after an unknown code is still examined below, so 0x19 0x19 0x18 counts the
        // first 0x19 as noise and the second one starts a connect.
        FIgnored += CommandPrefix; // a prefix without a known code is noise
    }
    if (Byte == CommandPrefix)
        FPrefix = true;
    else
        FIgnored += Byte;
}

void TRelaySimulator::Request(char Code, std::int64_t NowUs)
{
    const char* Word = Code == CommandConnect ? "connect" : Code == CommandGet ? "get" : "set";
    Log(NowUs, TSimEventKind::Request, 0, Word, {CommandPrefix, Code});
    if (Code == CommandConnect) {
        if (FOptions.NoAnswer)
            return;
        if (FOptions.LateAnswerUs > 0)
            FAnswersDue.push_back(NowUs + FOptions.LateAnswerUs);
        else
            SendAnswer(NowUs);
    } else if (Code == CommandGet) {
        SendConfiguration(NowUs);
    } else {
        // Incoming starts as a copy of the current configuration and each record replaces one
        // line; FConfig changes only once the final 0x0D arrives.
        FExport = TExport{};
        FExport->LastByteUs = NowUs;
        FExport->Incoming = FConfig;
        // With a limit of 0 or less the hang-up happens before any export byte is taken.
        if (FOptions.HangupAfter && *FOptions.HangupAfter <= 0) {
            FHangup = true;
            Log(NowUs, TSimEventKind::Hangup, 0, "after 0 bytes", {});
        }
    }
}

void TRelaySimulator::ExportByte(char Byte, std::int64_t NowUs)
{
    TExport& E = *FExport;
    E.LastByteUs = NowUs;
    // Every byte counts, including record terminators and bytes that end up abandoning the export,
    // since the hang-up limit counts raw data.
    const std::int64_t DataBytes = ++E.DataBytes;
    // An empty record means this byte begins a new one, so its time becomes the time logged for
    // the record.
    if (E.Record.empty())
        E.RecordStartUs = NowUs;

    if (E.Index == FinalRecord) {
        if (Byte == CarriageReturn) {
            Log(NowUs, TSimEventKind::End, 0, {}, {Byte});
            FConfig = E.Incoming;
            FStored = true;
            FExport.reset();
            Log(NowUs, TSimEventKind::Stored, 0, {}, {});
        } else {
            Abandon("no final 0d", NowUs);
        }
    } else {
        const TItemDef& Def = ItemTable()[static_cast<size_t>(E.Index)];
        std::optional<std::string> Value;
        if (IsTextKind(Def.Kind)) {
            if (Byte == CarriageReturn)
                Value = E.Record; // telephone numbers too: kept in their wire form
            else if (E.Record.size() >= MaxRecordBytes)
                Abandon("record too long", NowUs);
            else
                E.Record += Byte;
        } else if (E.Record.empty()) {
            // The first byte of a mask or flag record is kept as-is even when it is 0x0D, so it
            // can never end the record by itself.
            E.Record += Byte; // the raw byte, whatever it is, 0x0D and 0x0A included
        } else if (Byte == CarriageReturn) {
            const auto Raw = static_cast<unsigned char>(E.Record[0]);
            // Masks are logged as decimal, so raw 0x2A becomes "42"; flags become "1" for any
            // nonzero byte and "0" only for 0x00.
            Value = IsMaskKind(Def.Kind) ? std::to_string(Raw) : std::string(Raw != 0 ? "1" : "0");
        } else {
            // The unexpected byte is added before abandoning so the Abandoned event shows it.
            E.Record += Byte;
            Abandon("raw byte not followed by 0d", NowUs);
        }
        if (Value) {
            Log(E.RecordStartUs, TSimEventKind::Record, Def.Line, {}, E.Record + CarriageReturn);
            E.Incoming.Value(Def.Line) = std::move(*Value);
            E.Record.clear();
            ++E.Index;
        }
    }

    // The check follows processing, so with a limit of 3 the third byte is handled fully, then
    // Receive stops at the next byte.
    if (FOptions.HangupAfter && DataBytes >= *FOptions.HangupAfter) {
        FHangup = true;
        Log(NowUs, TSimEventKind::Hangup, 0, "after " + std::to_string(DataBytes) + " bytes", {});
    }
}

void TRelaySimulator::Abandon(const std::string& Why, std::int64_t NowUs)
{
    const TExport& E = *FExport;
    // Index is 0 based while lines are 1 based; while waiting for the final 0x0D there is no line,
    // so 0 is logged.
    const int Line = E.Index < FinalRecord ? E.Index + 1 : 0;
    Log(NowUs, TSimEventKind::Abandoned, Line, Why, E.Record);
    FExport.reset();
}

void TRelaySimulator::SendAnswer(std::int64_t NowUs)
{
    // The answer is a Whole write, so a paced output still delivers "\r1" to the tool in a single
    // receive event.
    TSimWrite Write{FOptions.CrBeforeAnswer ? std::string("\r1") : std::string("1"), true};
    Log(NowUs, TSimEventKind::Answer, 0, {}, Write.Bytes);
    FWrites.push_back(std::move(Write));
}

void TRelaySimulator::SendConfiguration(std::int64_t NowUs)
{
    for (const TItemDef& Def : ItemTable()) {
        const auto Bad = FOptions.BadLines.find(Def.Line);
        // A BadLines entry replaces the stored value but still gets the CR LF terminator, and
        // these writes are not Whole, so pacing may split them.
        TSimWrite Write{(Bad != FOptions.BadLines.end() ? Bad->second : FConfig.Value(Def.Line)) +
                        "\r\n"};
        Log(NowUs, TSimEventKind::Line, Def.Line, {}, Write.Bytes);
        FWrites.push_back(std::move(Write));
    }
}

void TRelaySimulator::FlushIgnored(std::int64_t NowUs)
{
    if (!FIgnored.empty())
        Log(NowUs, TSimEventKind::Ignored, 0, {}, std::exchange(FIgnored, {}));
}

void TRelaySimulator::Log(std::int64_t NowUs, TSimEventKind Kind, int Line, std::string Word,
                          std::string Bytes)
{
    FEvents.push_back({NowUs, Kind, Line, std::move(Word), std::move(Bytes)});
}
