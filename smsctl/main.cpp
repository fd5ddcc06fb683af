// morvel-smsctl: the relay controller's configuration from the command line. No windows: the
// device exchange and the serial component run under a core application object.
#include "core/file_io.h"
#include "core/message_pump.h"
#include "smsctl/box_session.h"
#include "smsctl/smsctl.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // A reader that goes away (| head) is seen as EPIPE and ends the exchange between records,
    // releasing the port; the default SIGPIPE would kill it with the port still held.
    std::signal(SIGPIPE, SIG_IGN);
    // Arguments reach the program as text: one whose bytes are not UTF-8 would name another
    // file or port than the one given, so it is refused before anything is opened.
    for (int I = 1; I < argc; ++I) {
        try {
            CarriedPath(argv[I]);
        } catch (const EFileIo& Error) {
            std::fprintf(stderr, "morvel-smsctl: %s\n", qPrintable(Error.Message()));
            return esUsage;
        }
    }
    QCoreApplication App(argc, argv);
    TMessagePump Pump;
    QStringList Args = QCoreApplication::arguments();
    Args.removeFirst();
    return RunSmsctl(Args);
}
