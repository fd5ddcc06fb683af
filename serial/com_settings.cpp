/*
 * Implements the setters of the port's four settings objects. Each setter compares the new value
 * with the stored one, stores it and calls the port's matching apply step: buffer sizes, timeouts,
 * or line settings for parity and flow control. An unchanged value triggers nothing. Assign copies
 * fields between objects of one kind without applying. Flow control also maps its RTS, CTS and
 * Xon/Xoff fields to and from a preset.
 */
#include "serial/com_settings.h"

#include "serial/com_port.h"

namespace {
// Rounds an odd positive size down by one, so 1 becomes 0; zero, even and negative values pass
// unchanged (-3 stays -3).
int EvenSize(int Value) { return Value > 0 && (Value % 2) ? Value - 1 : Value; }
} // namespace

void TComBuffer::Assign(const TComBuffer& Source)
{
    FInputSize = Source.FInputSize;
    FOutputSize = Source.FOutputSize;
}

// The early return compares against the stored, already even size, so with 1024 stored, writing
// 1025 stores 1024 again and still calls ApplyBufferSizes.
void TComBuffer::SetInputSize(int Value)
{
    if (Value == FInputSize)
        return;
    FInputSize = EvenSize(Value);
    FComPort->ApplyBufferSizes();
}

void TComBuffer::SetOutputSize(int Value)
{
    if (Value == FOutputSize)
        return;
    FOutputSize = EvenSize(Value);
    FComPort->ApplyBufferSizes();
}

void TComTimeouts::Assign(const TComTimeouts& Source)
{
    FReadInterval = Source.FReadInterval;
    FReadTotalMultiplier = Source.FReadTotalMultiplier;
    FReadTotalConstant = Source.FReadTotalConstant;
    FWriteTotalMultiplier = Source.FWriteTotalMultiplier;
    FWriteTotalConstant = Source.FWriteTotalConstant;
}

// Shared by the five timeout setters; Field refers to one of this object's own members, and
// ApplyTimeoutSettings runs only when it changed.
void TComTimeouts::Set(int& Field, int Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FComPort->ApplyTimeoutSettings();
}

void TComTimeouts::SetReadInterval(int Value) { Set(FReadInterval, Value); }
void TComTimeouts::SetReadTotalMultiplier(int Value) { Set(FReadTotalMultiplier, Value); }
void TComTimeouts::SetReadTotalConstant(int Value) { Set(FReadTotalConstant, Value); }
void TComTimeouts::SetWriteTotalMultiplier(int Value) { Set(FWriteTotalMultiplier, Value); }
void TComTimeouts::SetWriteTotalConstant(int Value) { Set(FWriteTotalConstant, Value); }

void TComParity::Assign(const TComParity& Source)
{
    FBits = Source.FBits;
    FCheck = Source.FCheck;
    FReplace = Source.FReplace;
    FReplaceChar = Source.FReplaceChar;
}

template <class T> void TComParity::Set(T& Field, T Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FComPort->ApplyLineSettings();
}

void TComParity::SetBits(TParityBits Value) { Set(FBits, Value); }
void TComParity::SetCheck(bool Value) { Set(FCheck, Value); }
void TComParity::SetReplace(bool Value) { Set(FReplace, Value); }
void TComParity::SetReplaceChar(QChar Value) { Set(FReplaceChar, Value); }

// The member-wise copy also takes Source's port pointer; restoring the saved one keeps this object
// reporting changes to its own port.
void TComFlowControl::Assign(const TComFlowControl& Source)
{
    TCustomComPort* Port = FComPort;
    *this = Source;
    FComPort = Port;
}

template <class T> void TComFlowControl::Set(T& Field, T Value)
{
    if (Field == Value)
        return;
    Field = Value;
    FComPort->ApplyLineSettings();
}

void TComFlowControl::SetOutCTSFlow(bool Value) { Set(FOutCTSFlow, Value); }
void TComFlowControl::SetOutDSRFlow(bool Value) { Set(FOutDSRFlow, Value); }
void TComFlowControl::SetControlDTR(TDTRFlowControl Value) { Set(FControlDTR, Value); }
void TComFlowControl::SetControlRTS(TRTSFlowControl Value) { Set(FControlRTS, Value); }
void TComFlowControl::SetXonXoffOut(bool Value) { Set(FXonXoffOut, Value); }
void TComFlowControl::SetXonXoffIn(bool Value) { Set(FXonXoffIn, Value); }
void TComFlowControl::SetDSRSensitivity(bool Value) { Set(FDSRSensitivity, Value); }
void TComFlowControl::SetTxContinueOnXoff(bool Value) { Set(FTxContinueOnXoff, Value); }
void TComFlowControl::SetXonChar(QChar Value) { Set(FXonChar, Value); }
void TComFlowControl::SetXoffChar(QChar Value) { Set(FXoffChar, Value); }

// Only three exact combinations name a preset; DTR, DSR and the Xon/Xoff characters are not looked
// at. RTS handshake with CTS flow and Xon/Xoff in set gives fcCustom.
TFlowControl TComFlowControl::FlowControl() const
{
    if (FControlRTS == rtsHandshake && FOutCTSFlow && !FXonXoffIn && !FXonXoffOut)
        return fcHardware;
    if (FControlRTS == rtsDisable && !FOutCTSFlow && FXonXoffIn && FXonXoffOut)
        return fcSoftware;
    if (FControlRTS == rtsDisable && !FOutCTSFlow && !FXonXoffIn && !FXonXoffOut)
        return fcNone;
    return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl Value)
{
    // fcCustom changes no field but still re-applies. A preset first clears RTS, CTS and both
    // Xon/Xoff flags, then sets its own; writing the fields directly makes the port apply once,
    // not per field.
    if (Value != fcCustom) {
        FControlRTS = rtsDisable;
        FOutCTSFlow = FXonXoffIn = FXonXoffOut = false;
        if (Value == fcHardware) {
            FControlRTS = rtsHandshake;
            FOutCTSFlow = true;
        } else if (Value == fcSoftware) {
            FXonXoffIn = FXonXoffOut = true;
        }
    }
    FComPort->ApplyLineSettings();
}
