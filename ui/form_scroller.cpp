#include "ui/form_scroller.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {
// Room a focused control keeps from the edges when scrolled to: its focus mark shows whole.
constexpr int VisibleMargin = 6;
// Never smaller than this, whatever the screen says: a window of nothing but scroll bars
// helps no one.
const QSize SmallestWindow(240, 160);

// The scroll value that shows [Low, High) in a view View long, moving as little as needed; an
// area longer than the view shows its start.
int ScrolledTo(int Value, int Low, int High, int View)
{
    if (High - Low > View || Low < Value)
        return Low;
    if (High > Value + View)
        return High - View;
    return Value;
}
} // namespace

TFormScroller::TFormScroller(QWidget* Form, const QSize& Designed)
    : QObject(Form), FForm(Form), FDesigned(Designed)
{
    for (QObject* Child : Form->children())
        if (auto* Widget = qobject_cast<QWidget*>(Child); Widget && !Widget->isWindow())
            FContent.push_back({Widget, Widget->pos()});
    FScrollX = new QScrollBar(Qt::Horizontal, Form);
    FScrollY = new QScrollBar(Qt::Vertical, Form);
    for (QScrollBar* Bar : {FScrollX, FScrollY}) {
        Bar->setObjectName(Bar == FScrollX ? QStringLiteral("ScrollX") : QStringLiteral("ScrollY"));
        Bar->setFocusPolicy(Qt::NoFocus);
        Bar->setSingleStep(20);
        Bar->hide();
        connect(Bar, &QScrollBar::valueChanged, this, &TFormScroller::PlaceContent);
    }
    FCorner = new QWidget(Form);
    FCorner->setAutoFillBackground(true);
    FCorner->hide();
    Form->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        if (Now && Now->window() == FForm && Now != FForm)
            EnsureVisible(Now);
    });
}

QSize TFormScroller::Viewport() const
{
    return FForm->size() - QSize(FScrollY->isVisibleTo(FForm) ? FScrollY->width() : 0,
                                 FScrollX->isVisibleTo(FForm) ? FScrollX->height() : 0);
}

void TFormScroller::FitToScreen()
{
    QScreen* Screen = FForm->screen();
    if (!Screen)
        return;
    // A window manager tells the frame only after the first showing; until then none is
    // allowed for, and the window fits again once it is known.
    FFrame = FForm->frameGeometry().size() - FForm->size();
    FitInto(Screen->availableGeometry().size() - FFrame);
}

void TFormScroller::FitInto(const QSize& Offered)
{
    const QSize Space = Offered.expandedTo(SmallestWindow);
    const int BarWidth = FScrollY->sizeHint().width();
    const int BarHeight = FScrollX->sizeHint().height();
    bool NeedX = Space.width() < FDesigned.width();
    bool NeedY = Space.height() < FDesigned.height();
    // One bar takes room from the other direction.
    if (NeedX && !NeedY)
        NeedY = Space.height() < FDesigned.height() + BarHeight;
    if (NeedY && !NeedX)
        NeedX = Space.width() < FDesigned.width() + BarWidth;
    const QSize Size(NeedX ? Space.width() : FDesigned.width() + (NeedY ? BarWidth : 0),
                     NeedY ? Space.height() : FDesigned.height() + (NeedX ? BarHeight : 0));
    const QSize View = Size - QSize(NeedY ? BarWidth : 0, NeedX ? BarHeight : 0);
    FForm->setFixedSize(Size);
    FScrollX->setGeometry(0, Size.height() - BarHeight, View.width(), BarHeight);
    FScrollY->setGeometry(Size.width() - BarWidth, 0, BarWidth, View.height());
    FScrollX->setRange(0, std::max(0, FDesigned.width() - View.width()));
    FScrollY->setRange(0, std::max(0, FDesigned.height() - View.height()));
    FScrollX->setPageStep(View.width());
    FScrollY->setPageStep(View.height());
    FScrollX->setVisible(NeedX);
    FScrollY->setVisible(NeedY);
    FCorner->setGeometry(View.width(), View.height(), BarWidth, BarHeight);
    FCorner->setVisible(NeedX && NeedY);
    FScrollX->raise();
    FScrollY->raise();
    FCorner->raise();
    PlaceContent(); // also when a range's change moved no value
}

void TFormScroller::PlaceContent()
{
    const QPoint Offset(FScrollX->value(), FScrollY->value());
    for (const TContent& Content : FContent)
        if (Content.Widget)
            Content.Widget->move(Content.Designed - Offset);
}

void TFormScroller::EnsureVisible(const QWidget* Control)
{
    if (!FScrollX->isVisibleTo(FForm) && !FScrollY->isVisibleTo(FForm))
        return;
    if (Control == FScrollX || Control == FScrollY || !FForm->isAncestorOf(Control))
        return;
    const QPoint Offset(FScrollX->value(), FScrollY->value());
    const QRect Area = QRect(Control->mapTo(FForm, QPoint(0, 0)) + Offset, Control->size())
                           .adjusted(-VisibleMargin, -VisibleMargin, VisibleMargin, VisibleMargin);
    const QSize View = Viewport();
    FScrollX->setValue(ScrolledTo(Offset.x(), Area.left(), Area.right() + 1, View.width()));
    FScrollY->setValue(ScrolledTo(Offset.y(), Area.top(), Area.bottom() + 1, View.height()));
}

void TFormScroller::WatchScreen()
{
    // The free area changes with a panel added, a resolution or a scale chosen; the window
    // moved to another screen meets another free area.
    delete FScreenWatch;
    FScreenWatch = new QObject(this);
    if (QWindow* Window = FForm->windowHandle()) {
        connect(Window, &QWindow::screenChanged, FScreenWatch, [this] {
            WatchScreen();
            FitToScreen();
        });
        if (QScreen* Screen = Window->screen())
            connect(Screen, &QScreen::availableGeometryChanged, FScreenWatch,
                    [this] { FitToScreen(); });
    }
}

bool TFormScroller::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != FForm)
        return false;
    switch (Event->type()) {
    case QEvent::Show:
        // Before the window is placed, so it is placed at the size it shows.
        if (!FScreenWatch)
            WatchScreen();
        FitToScreen();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (FForm->isVisible() && FForm->frameGeometry().size() - FForm->size() != FFrame)
            FitToScreen();
        break;
    case QEvent::Wheel: {
        // A wheel turned over the pages scrolls them, as in any scrolled view.
        auto* Wheel = static_cast<QWheelEvent*>(Event);
        QScrollBar* Bar = FScrollY->isVisibleTo(FForm) && !(Wheel->modifiers() & Qt::ShiftModifier)
                              ? FScrollY
                              : FScrollX;
        if (Bar->isVisibleTo(FForm)) {
            QApplication::sendEvent(Bar, Event);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}
