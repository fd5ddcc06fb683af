// The programs' command lines, parsed as other Linux tools parse theirs: "--opt value",
// "--opt=value", "-o value", "-ovalue", options before and after the operands, "-" an operand,
// "--" the end of the options (so a file named "-x" can be given).
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// What kept a command line from parsing, the option as the user wrote it: "--bogus", "-o".
struct TOptionFault
{
    enum TKind { None, Unknown, NoValue, ValueGiven };
    TKind Kind = None;
    QString Option;
};

// Adds Options to Parser and parses Args (without the program's name). Never prints and never
// ends the program, as QCommandLineParser::process() would: each program says its own words.
TOptionFault ParseOptions(QCommandLineParser& Parser, const QList<QCommandLineOption>& Options,
                          const QStringList& Args);
