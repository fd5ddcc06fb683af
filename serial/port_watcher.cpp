/*
 * Feeds the platform watch's events into a single-shot timer, so a burst of changes yields one
 * PortsChanged signal SettleMs after its last event.
 */
#include "serial/port_watcher.h"

#include "serial/platform/port_watch.h"

TPortWatcher::TPortWatcher(const TSerialDeviceRoots& Roots, QObject* Parent) : QObject(Parent)
{
    // Each event restarts the timer: events 100 ms apart keep postponing it, and the signal comes
    // 150 ms after the last one.
    FSettle.setSingleShot(true);
    FSettle.setInterval(SettleMs);
    connect(&FSettle, &QTimer::timeout, this, &TPortWatcher::PortsChanged);
    // Restarted by every event of a burst.
    FWatch = std::make_unique<ComPlatform::TPortWatch>(
        QStringList{Roots.Dev, Roots.Dev + QStringLiteral("/serial/by-id"), Roots.UserPorts},
        [this] { FSettle.start(); });
}

TPortWatcher::~TPortWatcher() = default;

// FWatch is made in the constructor, so it is never null here.
bool TPortWatcher::Watching() const { return FWatch->Watching(); }
