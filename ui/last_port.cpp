/*
 * Stores the last port under one program setting, preferring the first stable name
 * StableSerialPortNames returns, and reads it back.
 */
#include "ui/last_port.h"

#include "serial/port_list.h"

#include "ui/settings.h"

namespace {
const QString LastPortKey = QStringLiteral("Port/Last");

} // namespace

void RememberLastPort(const QString& Port)
{
    // An empty port leaves the stored one untouched.
    if (Port.isEmpty())
        return;
    const QStringList Stable = StableSerialPortNames(Port);
    const QString Key = Stable.isEmpty() ? Port : Stable.front();
    if (ProgramSetting(LastPortKey).toString() != Key) // most connects are to the same port again
        SetProgramSetting(LastPortKey, Key);
}

QString LastPort() { return ProgramSetting(LastPortKey).toString(); }
