// Keeps every control of a fixed-layout window reachable when the screen's free area is smaller
// than the window: the window shrinks to fit, scroll bars appear over its edges, and the
// window's own controls move under them. On a screen large enough nothing moves and no bar
// shows, so the designed pixels stay as they are.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QVector>

class QScrollBar;
class QWidget;

class TFormScroller : public QObject
{
    Q_OBJECT

public:
    // Form's children as they are now are its content, at their designed places; Designed is
    // the size that shows all of them.
    TFormScroller(QWidget* Form, const QSize& Designed);

    // Sizes the window to the free area of its screen, frame included.
    void FitToScreen();
    // Sizes the window's inside to Space at most (never beyond the designed size).
    void FitInto(const QSize& Space);
    // Scrolls so Control (inside the window) is in view; the keyboard focus does this itself.
    void EnsureVisible(const QWidget* Control);
    // The part of the window the content shows through (the window less its scroll bars).
    QSize Viewport() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void PlaceContent();
    void WatchScreen();

    struct TContent
    {
        QPointer<QWidget> Widget;
        QPoint Designed;
    };

    QWidget* FForm;
    QSize FDesigned;
    QVector<TContent> FContent;
    QScrollBar* FScrollX;
    QScrollBar* FScrollY;
    QWidget* FCorner; // the square between the two bars, or the content would show there
    QSize FFrame;     // the frame's extra size the last fit allowed for
    QObject* FScreenWatch = nullptr; // connections to the current screen
};
