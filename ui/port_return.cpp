#include "ui/port_return.h"

#include "app/guard.h"
#include "device/link_control.h"
#include "serial/port_list.h"
#include "serial/port_watcher.h"
#include "ui/last_port.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace {
// Long enough to be read by someone who has just plugged a cable in and turned back.
constexpr int NoteShownMs = 20000;
} // namespace

TPortReturn::TPortReturn(QWidget* Window, TLinkControl& Link)
    : QObject(Window), FWindow(Window), FLink(Link)
{
    // The link may outlive this watch as the windows are taken down.
    FLink.OnLinkLost = [Self = QPointer<TPortReturn>(this)](const QString& Port) {
        if (Self)
            Self->Lost(Port);
    };
}

void TPortReturn::Lost(const QString& Port)
{
    Stop();
    FLostPort = Port;
    // The connected port was remembered by its stable name as the box answered.
    const QString Last = LastPort();
    FAwaited = Last.isEmpty() ? Port : Last;
    FWatcher = new TPortWatcher({}, this);
    connect(FWatcher, &TPortWatcher::PortsChanged, this, Guarded(FWindow, [this] { Check(); }));
}

void TPortReturn::Check()
{
    // Connected again meanwhile, or another port chosen: nothing to tell.
    if (FLink.Connected() ||
        (FLink.SelectedPort() != FLostPort && FLink.SelectedPort() != FAwaited)) {
        Stop();
        return;
    }
    if (!IsCharacterDevice(FAwaited))
        return;
    // The node's name may have changed under the stable one: Connect goes to the adapter, unless
    // the user has chosen another port since.
    if (FLink.SelectedPort() == FLostPort &&
        QFileInfo(FAwaited).canonicalFilePath() != QFileInfo(FLostPort).canonicalFilePath())
        FLink.SetSelectedPort(FAwaited);
    FLastNote = QStringLiteral("%1 is back: press Connect to reach the box again.")
                    .arg(QFileInfo(FAwaited).fileName());
    const QRect Area = FWindow->rect();
    QToolTip::showText(FWindow->mapToGlobal(QPoint(Area.width() / 4, Area.height() * 3 / 4)),
                       FLastNote, FWindow, Area, NoteShownMs);
    QApplication::alert(FWindow); // the task bar says so too when the window is not in front
    Stop();
}

void TPortReturn::Stop()
{
    if (!FWatcher)
        return;
    // Often called from the watcher's own signal: it goes once that has returned.
    FWatcher->disconnect(this);
    FWatcher->deleteLater();
    FWatcher = nullptr;
}
