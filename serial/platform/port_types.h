// The plain types of what the system tells about a port: who holds it, the user's access to its
// node, its USB adapter, brltty. The platform fills them; serial/port_holders.h and
// serial/port_facts.h hand them to the rest.
#pragma once

#include <QString>
#include <QStringList>

struct TPortHolder
{
    qint64 Pid = 0;
    QString Program;  // the process's name, as the system lists it ("ModemManager")
    bool Seen = true; // seen holding it; false: named by a lock file whose process this user may
                      // not look into
};

struct TPortAccess
{
    QString Node;         // the device node the port resolves to; empty when there is none
    QString Owner, Group; // the node's owner and group, by name
    unsigned Mode = 0;    // the node's permission bits
    bool CanUse = false;  // this process may open it for reading and writing
    bool InGroup = false; // this process has the node's group
    bool GroupListsUser =
        false; // the group database lists this user in it (maybe since logging in)
};

// The USB device behind a port: its sysfs folder, its VID:PID ("1a86:7523") and its runtime
// power setting ("auto" lets the kernel suspend it when idle, "on" keeps it awake). Empty for
// ports not on USB.
struct TUsbPower
{
    QString Device;
    QString Id;
    QString Control;
};

// brltty, the braille display driver, which on many distributions claims USB-serial adapters:
// its program's path (empty when not installed) and the USB ids ("1a86:7523") its udev rules
// take for braille displays.
struct TBrltty
{
    QString Program;
    QStringList ClaimedIds;
};
