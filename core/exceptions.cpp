/*
 * Keeps the program's Exception message both as text and as UTF-8 bytes for what(), reads a
 * message from any std::exception, and holds one replaceable reporter.
 */
#include "core/exceptions.h"

Exception::Exception(const QString& Message) : FMessage(Message), FWhat(Message.toUtf8()) {}

void Exception::SetMessage(const QString& Message)
{
    FMessage = Message;
    FWhat = Message.toUtf8();
}

QString ExceptionMessage(const std::exception& E)
{
    if (auto* Own = dynamic_cast<const Exception*>(&E))
        return Own->Message();
    // A foreign exception's what() is read as UTF-8.
    return QString::fromUtf8(E.what());
}

namespace {
std::function<void(QObject*)>& Reporter()
{
    static std::function<void(QObject*)> Instance;
    return Instance;
}
} // namespace

void ReportException(QObject* Sender)
{
    // With no reporter set, nothing happens.
    if (Reporter())
        Reporter()(Sender);
}

void SetExceptionReporter(std::function<void(QObject* Sender)> Handler)
{
    Reporter() = std::move(Handler);
}
