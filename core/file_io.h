// Reading and writing the programs' files: whole or not at all, never through another user's
// link, never more than a bounded amount.
#pragma once

#include "core/exceptions.h"

#include <QByteArray>
#include <QString>
#include <functional>

// A file that could not be read or written; the message names the path and the cause,
// e.g. "out.toml: No space left on device".
class EFileIo : public Exception
{
public:
    using Exception::Exception;
};

// Far beyond any real configuration file, far below what hurts to hold in memory.
constexpr qint64 MaxConfigFileSize = 1 << 20;

// Writes Data to Path whole or not at all: a temporary file beside it (O_EXCL), every write
// and the flush checked, fsync, rename; on failure the old file stays as it was. "-" is
// standard output. A device node or FIFO is written in place; a directory is refused. An
// existing symbolic link is replaced, not written through, unless it belongs to the user
// running the program: then its target is written by the same rules. A replaced file keeps
// its permission bits. Throws EFileIo.
void WriteFileSafely(const QString& Path, const QByteArray& Data);

// Writes Data as a new file in Folder, whole or not at all, never over anything there: Name, or
// when that is taken the first free of NameOnCollision(2), NameOnCollision(3)... The file gets
// Mode (less the umask). Returns the path written. Throws EFileIo.
QString WriteNewFile(const QString& Folder, const QString& Name,
                     const std::function<QString(int Attempt)>& NameOnCollision,
                     const QByteArray& Data, int Mode = 0600);

// Opens Path for appending (a log), creating it when missing, and returns the descriptor. The
// user's own links are followed; another user's link, a folder or a socket is refused.
// Throws EFileIo.
int OpenFileForAppending(const QString& Path);

// The whole of a regular file (or standard input for "-"), refusing anything else, and
// anything above Limit bytes before reading it all. Throws EFileIo.
QByteArray ReadFileBounded(const QString& Path, qint64 Limit = MaxConfigFileSize);

// Whether the file name Name, as the system spells it, comes back byte for byte from the text
// the programs hold it as (QFile::decodeName, then encodeName). Bytes that are not UTF-8 do not:
// opened or written under that text, they would name another file.
bool PathCarried(const QByteArray& Name);

// Name for a message: its text, with each byte that is not UTF-8 shown as \xNN.
QString EscapedPath(const QByteArray& Name);

// Name as the text the programs hold it as; throws EFileIo saying so when it cannot be
// carried exactly (PathCarried), so that no other file is read or written in its place.
QString CarriedPath(const QByteArray& Name);

// The same for a path that is text already, as a file dialog gives it: U+FFFD stands where the
// dialog met bytes that are not UTF-8, so a path holding it is refused unless a file of exactly
// that name exists. Throws EFileIo.
void CheckPathCarried(const QString& Path);
