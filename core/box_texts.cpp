/*
 * Shapes texts for message boxes: error texts gain a closing full stop, reports add the Reason of
 * the program's own Exception, and notices get one newline per line break.
 */
#include "core/box_texts.h"

#include "core/exceptions.h"

#include <QRegularExpression>

QString ErrorBoxText(const QString& Message)
{
    // Only a last character above '.' gets a full stop: "Done." and "Failed!" stay as they are,
    // while "Failed" becomes "Failed.".
    if (!Message.isEmpty() && Message.back().unicode() > u'.')
        return Message + u'.';
    return Message;
}

QString ErrorReportText(const std::exception& E)
{
    const QString Text = ErrorBoxText(ExceptionMessage(E));
    const auto* Own = dynamic_cast<const Exception*>(&E);
    return Own && !Own->Reason().isEmpty() ? Text + u'\n' + Own->Reason() : Text;
}

QString NoticeBoxText(const QString& Text)
{
    static const QRegularExpression Breaks(QStringLiteral("\r\n|\n\r|\r|\n"));
    QString Result = Text;
    return Result.replace(Breaks, QStringLiteral("\n"));
}
