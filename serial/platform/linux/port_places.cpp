// The Linux rule for port names: a name without a folder is a node in /dev; the per-user folder
// lies in the session's runtime folder.
#include "serial/platform/port_places.h"

#include <QFile>

#include <unistd.h>

namespace ComPlatform {

QString PortDeviceName(const QString& Port)
{
    return Port.contains(u'/') ? Port : QStringLiteral("/dev/") + Port;
}

QString PortShownName(const QString& Device) { return Device; }

QString UserPortFolder()
{
    const QByteArray Runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!Runtime.isEmpty())
        return QFile::decodeName(Runtime) + QStringLiteral("/serial");
    return QStringLiteral("/tmp/serial-%1").arg(::getuid());
}

} // namespace ComPlatform
