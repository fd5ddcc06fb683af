// Tells the user, without a box, when the adapter of a link lost to an unplugging is back.
#pragma once

#include <QObject>
#include <QString>

class QWidget;
class TLinkControl;
class TPortWatcher;

// Watches, after the link control's loss, for the lost port to exist again under the name it
// was remembered by (its /dev/serial/by-id name where it has one, so the same adapter is
// recognised whatever node the system gives it now). Then a short note over the window says so,
// without taking the focus, and Connect is pointed at that name. Connecting again, by any
// port, ends the watch.
class TPortReturn : public QObject
{
public:
    TPortReturn(QWidget* Window, TLinkControl& Link);

    // The note last shown, empty when none was.
    const QString& LastNote() const { return FLastNote; }

private:
    void Lost(const QString& Port);
    void Check();
    void Stop();

    QWidget* FWindow;
    TLinkControl& FLink;
    TPortWatcher* FWatcher = nullptr;
    QString FLostPort; // the name the link had open
    QString FAwaited;  // the name that tells the same adapter
    QString FLastNote;
};
