#include "ui/focus_mark.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <utility>

namespace {
// The control a focused widget belongs to: an editable list's text field is the list's.
QWidget* MarkedControl(QWidget* Focused)
{
    if (!Focused || Focused->isWindow() || (Focused->window()->windowType() == Qt::Popup))
        return nullptr; // a window itself, or an open list's popup
    QWidget* Control = Focused;
    for (QWidget* Up = Focused->parentWidget(); Up && !Up->isWindow(); Up = Up->parentWidget())
        if (qobject_cast<QComboBox*>(Up) || qobject_cast<QAbstractSpinBox*>(Up))
            Control = Up;
    return Control;
}

// Keeps the one mark around the focused control: it moves, hides and shows with it.
class TFocusFollower : public QObject
{
public:
    explicit TFocusFollower(QObject* Parent) : QObject(Parent)
    {
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* Now) { Follow(MarkedControl(Now)); });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (FWatched.contains(Watched)) {
            switch (Event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
                Place();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void Follow(QWidget* Control);
    void Place();

    QPointer<QWidget> FControl;
    QList<QPointer<QObject>> FWatched; // the control and its parents: any of them may move it
    QPointer<QWidget> FMark;
};

TFocusFollower* Follower = nullptr;
} // namespace

TFocusMark::TFocusMark(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("FocusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TFocusMark::paintEvent(QPaintEvent*)
{
    // Drawn by the style sheet's rule for TFocusMark: its border is the ring.
    QStyleOption Option;
    Option.initFrom(this);
    QPainter Painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &Option, &Painter, this);
}

void TFocusMark::Install()
{
    if (!Follower)
        Follower = new TFocusFollower(qApp);
}

namespace {
void TFocusFollower::Follow(QWidget* Control)
{
    for (const QPointer<QObject>& Watched : std::as_const(FWatched))
        if (Watched)
            Watched->removeEventFilter(this);
    FWatched.clear();
    FControl = Control;
    for (QWidget* W = Control; W && !W->isWindow(); W = W->parentWidget()) {
        W->installEventFilter(this);
        FWatched << W;
    }
    Place();
}

void TFocusFollower::Place()
{
    QWidget* Parent = FControl ? FControl->parentWidget() : nullptr;
    if (!Parent || !FControl->isVisible()) {
        if (FMark)
            FMark->hide();
        return;
    }
    // A sibling of the control, so it scrolls, clips and hides with the control's page; higher
    // up where the parent is too tight for the ring (a dialog's row of buttons).
    const int Out = TFocusMark::Outset;
    QRect Ring = FControl->geometry().adjusted(-Out, -Out, Out, Out);
    while (!Parent->rect().contains(Ring) && !Parent->isWindow() && Parent->parentWidget()) {
        Ring.translate(Parent->pos());
        Parent = Parent->parentWidget();
    }
    if (!FMark)
        FMark = new TFocusMark(Parent);
    else if (FMark->parentWidget() != Parent)
        FMark->setParent(Parent);
    FMark->setGeometry(Ring);
    FMark->raise();
    FMark->show();
}
} // namespace
