// A mark around the control that has the keyboard focus, in every window of the program: a
// ring drawn just outside the control, so the control's own pixels stay as they are and the
// mark shows on any ground. Its look is the skin's (TFocusMark in the style sheet).
#pragma once

#include <QWidget>

class TFocusMark : public QWidget
{
    Q_OBJECT

public:
    // How far the ring reaches outside the control.
    static constexpr int Outset = 4;

    // Follows the focus from now on, for the life of the application object.
    static void Install();
    explicit TFocusMark(QWidget* Parent);

protected:
    void paintEvent(QPaintEvent* Event) override;
};
