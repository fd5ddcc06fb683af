/*
 * Draws a tool button as an icon and caption side by side, centred, with a fading reflection under
 * the icon. The tooltip is kept naming the shortcut key. The style still draws the frame and hover
 * state, but with text and icon stripped, so paintEvent lays both out itself.
 */
#include "ui/speed_button.h"

#include "ui/image_list.h"
#include "ui/skin.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

TSpeedButton::TSpeedButton(QWidget* Parent, TImageList* Images, int ImageIndex,
                           const QString& Caption, int Spacing)
    : QToolButton(Parent), FImages(Images), FImageIndex(ImageIndex), FSpacing(Spacing)
{
    setText(Caption);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    SetSkinSection(this, "TOOLBUTTON");
}

void TSpeedButton::SetCaption(const QString& Caption)
{
    // Saved first and put back afterwards, because setText replaces the shortcut with the
    // caption's mnemonic.
    const QKeySequence Key = shortcut();
    setText(Caption); // which puts the caption's mnemonic (none) in place of the key
    setShortcut(Key);
    UpdateToolTip();
}

void TSpeedButton::SetShortcutKey(const QKeySequence& Key)
{
    setShortcut(Key); // pressed through animateClick, so the click handler runs as for the mouse
    UpdateToolTip();
}

void TSpeedButton::SetToolTipText(const QString& Text)
{
    FToolTipText = Text;
    UpdateToolTip();
}

void TSpeedButton::UpdateToolTip()
{
    const QString Said = FToolTipText.isEmpty() ? text() : FToolTipText;
    // With a key the tooltip reads e.g. "Connect (F5)" for caption Connect, key F5 and no tooltip
    // text. Without a key it is the tooltip text alone, even when that is empty.
    setToolTip(shortcut().isEmpty() ? FToolTipText
                                    : QStringLiteral("%1 (%2)").arg(
                                          Said, shortcut().toString(QKeySequence::NativeText)));
}

void TSpeedButton::SetImageIndex(int Index)
{
    // Same index: no repaint.
    if (Index == FImageIndex)
        return;
    FImageIndex = Index;
    update();
}

namespace {
// The icon flipped upside down, fading from a third of its opacity to nothing.
QPixmap Reflection(const QPixmap& Icon, int Height)
{
    const qreal Ratio = Icon.devicePixelRatio();
    QImage Flipped =
        Icon.toImage().mirrored(false, true).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The first rows of the flipped image are the icon's bottom rows. Height is scaled to device
    // pixels: 12 logical rows at ratio 2 copy 24.
    QImage Strip = Flipped.copy(0, 0, Flipped.width(), qRound(Height * Ratio));
    Strip.setDevicePixelRatio(Ratio);
    QPainter Painter(&Strip);
    // DestinationIn keeps the strip's pixels but scales their alpha by the gradient's alpha,
    // 90/255 at the top down to 0.
    Painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient Fade(0, 0, 0, Height); // logical pixels: the painter knows the ratio
    Fade.setColorAt(0, QColor(0, 0, 0, 90));
    Fade.setColorAt(1, QColor(0, 0, 0, 0));
    Painter.fillRect(Strip.rect(), Fade);
    return QPixmap::fromImage(Strip);
}
} // namespace

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QStylePainter Painter(this);
    QStyleOptionToolButton Option;
    initStyleOption(&Option);
    // Cleared so the style draws only the button panel; the icon and caption are painted below.
    Option.text.clear();
    Option.icon = QIcon();
    Painter.drawComplexControl(QStyle::CC_ToolButton, Option);

    QPixmap Icon = FImages ? FImages->Image(FImageIndex) : QPixmap();
    if (!isEnabled() && !Icon.isNull()) {
        QStyleOption Plain;
        Plain.initFrom(this);
        Icon = style()->generatedIconPixmap(QIcon::Disabled, Icon, &Plain);
    }
    const int IconSize = 32;
    const int TextWidth = fontMetrics().horizontalAdvance(text());
    const int PairWidth = IconSize + FSpacing + TextWidth;
    // E.g. width 93, spacing 4 and a 50 px caption give a pair of 86, so Left is 3.
    const int Left = (width() - PairWidth) / 2;
    const int IconTop = 4;
    const QRect IconRect(Left, IconTop, IconSize, IconSize);
    if (!Icon.isNull()) {
        Painter.drawPixmap(IconRect, Icon);
        // The 12 px reflection starts right under the icon at y 36, so it ends at 48 within the 52
        // px hint.
        Painter.drawPixmap(Left, IconTop + IconSize, Reflection(Icon, 12));
    }
    const QRect TextRect(Left + IconSize + FSpacing, IconTop, TextWidth + 1, IconSize);
    Painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    Painter.drawText(TextRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}
