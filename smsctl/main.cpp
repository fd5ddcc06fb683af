// morvel-smsctl: the relay controller's configuration from the command line. No windows: the
// device exchange and the serial component run under a core application object.
#include "core/message_pump.h"
#include "smsctl/smsctl.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char** argv)
{
    // A reader that goes away (| head) is seen as EPIPE and ends the exchange between records,
    // releasing the port; the default SIGPIPE would kill it with the port still held.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication App(argc, argv);
    TMessagePump Pump;
    QStringList Args = QCoreApplication::arguments();
    Args.removeFirst();
    return RunSmsctl(Args);
}
