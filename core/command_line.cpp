#include "core/command_line.h"

namespace {

QString Dashed(const QString& Name)
{
    return (Name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + Name;
}

} // namespace

TOptionFault ParseOptions(QCommandLineParser& Parser, const QList<QCommandLineOption>& Options,
                          const QStringList& Args)
{
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    Parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    Parser.addOptions(Options);
    // The parser skips a program name of its own.
    if (Parser.parse(QStringList{QString()} + Args))
        return {};
    if (!Parser.unknownOptionNames().isEmpty())
        return {TOptionFault::Unknown, Dashed(Parser.unknownOptionNames().first())};
    // What is left is a flag given "=value", or an option that wants a value ending the line:
    // the parser takes whatever follows such an option as its value.
    QStringList Flags;
    for (const QCommandLineOption& Option : Options)
        if (Option.valueName().isEmpty())
            Flags += Option.names();
    for (const QString& Arg : Args) {
        if (Arg == QLatin1String("--"))
            break;
        const QString Name = Arg.startsWith(QLatin1String("--")) ? Arg.mid(2).section(u'=', 0, 0)
                             : Arg.size() > 2 && Arg[0] == u'-' && Arg[2] == u'=' ? Arg.mid(1, 1)
                                                                                  : QString();
        if (Arg.contains(u'=') && Flags.contains(Name))
            return {TOptionFault::ValueGiven, Dashed(Name)};
    }
    return {TOptionFault::NoValue, Args.isEmpty() ? QString() : Args.last()};
}
