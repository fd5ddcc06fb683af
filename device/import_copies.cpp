#include "device/import_copies.h"

#include "core/file_io.h"
#include "serial/port_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Letters, digits and ".+-_" stay; a slash, a space or a control character would not do.
QString FileNamePart(const QString& Text)
{
    QString Out;
    for (const QChar C : Text)
        Out += (C.unicode() < 0x80 && (C.isLetterOrNumber() || QStringLiteral(".+-_").contains(C)))
                   ? C
                   : u'_';
    return Out;
}

// The names this program gives its copies, and no others: to the second as earlier versions
// made them, or to the millisecond with a collision's "_N" before ".toml" (sorting after the
// name it collided with); the rest is FileNamePart's alphabet.
const QRegularExpression& CopyPattern()
{
    static const QRegularExpression Pattern(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}-\d{6}(\.\d{3})?-[A-Za-z0-9.+_-]+\.toml$)"));
    return Pattern;
}

// A copy the program may prune: named as it names them, a regular file of the user's own, not a
// link to one.
bool IsOwnCopy(const QString& Folder, const QString& Name)
{
    struct stat Info = {};
    return CopyPattern().match(Name).hasMatch() &&
           ::lstat(QFile::encodeName(Folder + u'/' + Name).constData(), &Info) == 0 &&
           S_ISREG(Info.st_mode) && Info.st_uid == ::geteuid();
}
} // namespace

QString ImportCopyFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/morvel-sms-controller");
}

QString ImportCopyName(const QDateTime& When, const QString& Port, const QString& Serial)
{
    QString Name = When.toString(QStringLiteral("yyyy-MM-dd-HHmmss.zzz")) + u'-' +
                   FileNamePart(QFileInfo(Port).fileName());
    if (!Serial.isEmpty())
        Name += u'-' + FileNamePart(Serial);
    return Name + QStringLiteral(".toml");
}

QString AdapterSerialNumber(const QString& Port)
{
    const QString Label = QStringLiteral("Serial number: ");
    for (const QString& Fact : DescribeSerialPort(Port).split(u'\n'))
        if (Fact.startsWith(Label))
            return Fact.mid(Label.size()).trimmed();
    return {};
}

QString KeepImportCopy(const QString& Folder, const QString& Name, const QByteArray& Text, int Kept)
{
    if (!QFileInfo(Folder).isDir()) {
        // The copies hold telephone numbers: the folder is the user's alone from the start.
        const QString Parent = QFileInfo(Folder).absolutePath();
        errno = 0;
        if (!QDir().mkpath(Parent) ||
            (::mkdir(QFile::encodeName(Folder).constData(), 0700) != 0 && errno != EEXIST))
            throw EFileIo(QStringLiteral("%1: the folder cannot be made: %2")
                              .arg(Folder, qt_error_string(errno)));
    }
    // A name of its own for every import, even three within a millisecond; readable by the
    // user alone, whatever the umask.
    const QString Path = WriteNewFile(
        Folder, Name,
        [&Name](int Attempt) {
            return Name.chopped(5) + u'_' + QString::number(Attempt) + QStringLiteral(".toml");
        },
        Text, 0600);
    const QString Written = QFileInfo(Path).fileName();

    // Names begin with the time, so they sort oldest first. The copy just written stays even
    // when the clock was put back.
    QStringList Copies = QDir(Folder).entryList(QDir::Files | QDir::System, QDir::Name);
    Copies.removeIf(
        [&](const QString& File) { return File == Written || !IsOwnCopy(Folder, File); });
    for (qsizetype I = 0; I < Copies.size() - (Kept - 1); ++I)
        QFile::remove(Folder + u'/' + Copies[I]); // a copy that cannot go is no reason to fail
    return Path;
}
