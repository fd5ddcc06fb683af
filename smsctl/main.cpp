// morvel-smsctl: the relay controller's configuration from the command line. No windows: the
// device exchange and the serial component run under a core application object.
#include "core/file_io.h"
#include "core/message_pump.h"
#include "smsctl/box_session.h"
#include "smsctl/smsctl.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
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
