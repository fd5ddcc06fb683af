/*
 * Marks widgets with a skin section for the style sheet, and applies the packaged style sheet to
 * the whole application.
 */
#include "ui/skin.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

void SetSkinSection(QWidget* Control, const char* Section)
{
    Control->setProperty("skinSection", QString::fromLatin1(Section));
}

void LoadSkin()
{
    QFile Sheet(QStringLiteral(":/skin/skin.qss"));
    // When the resource cannot be opened, the application keeps the style sheet it already had.
    if (Sheet.open(QIODevice::ReadOnly))
        qApp->setStyleSheet(QString::fromUtf8(Sheet.readAll()));
}
