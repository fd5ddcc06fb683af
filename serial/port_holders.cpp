/*
 * Asks the platform which programs hold ports, and turns a list of holders into one line of text.
 */
#include "serial/port_holders.h"

#include "serial/platform/system_facts.h"

QList<TPortHolder> PortHolders(const QString& Port)
{
    // A one-port list is passed and its only entry taken.
    return ComPlatform::PortHolders({Port}).constFirst();
}

QList<QList<TPortHolder>> PortHolders(const QStringList& Ports)
{
    return ComPlatform::PortHolders(Ports);
}

QString PortLockWarning(const QString& Port) { return ComPlatform::PortLockWarning(Port); }

QString DescribePortHolders(const QList<TPortHolder>& Holders)
{
    QStringList Parts;
    for (const TPortHolder& Holder : Holders)
        Parts << QStringLiteral("%1 (pid %2)")
                     .arg(Holder.Program.isEmpty() ? QStringLiteral("a program") : Holder.Program)
                     .arg(Holder.Pid);
    return Parts.join(QStringLiteral(", "));
}
