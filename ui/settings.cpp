/*
 * Settings live in one INI file under the generic config location, and each call opens a fresh
 * QSettings on that path, so the path follows the environment as it is at that moment. Every read,
 * write and clear first goes through UsablePath. UsablePath refuses a path that exists but is not
 * a regular file, and reports this once per process.
 */
#include "ui/settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cstdio>
#include <optional>

namespace {
std::function<void(const QString&)> ProblemReporter;
// Set on the first report and never reset, so later refused calls stay silent.
bool ProblemReported = false;

// The settings, or nothing when the file is there but is not a regular file (through the
// user's links, as QSettings itself reads it).
std::optional<QString> UsablePath()
{
    const QString Path = ProgramSettingsPath();
    // QFileInfo follows links, so a link to a regular file is used as it is.
    if (const QFileInfo Info(Path); !Info.exists() || Info.isFile())
        return Path; // missing: QSettings makes it on the first setting
    if (!ProblemReported) {
        ProblemReported = true;
        const QString Text =
            QStringLiteral(
                "The settings file %1 is not a regular file, so the window goes on with its "
                "defaults and remembers no port or folder. Remove it to have them kept.")
                .arg(Path);
        if (ProblemReporter)
            ProblemReporter(Text);
        else
            std::fprintf(stderr, "morvel-sms-controller: %s\n", qPrintable(Text));
    }
    return std::nullopt;
}
} // namespace

QString ProgramSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/morvel-sms-controller/morvel-sms-controller.conf");
}

QVariant ProgramSetting(const QString& Key)
{
    const std::optional<QString> Path = UsablePath();
    return Path ? QSettings(*Path, QSettings::IniFormat).value(Key) : QVariant();
}

void SetProgramSetting(const QString& Key, const QVariant& Value)
{
    // The temporary QSettings is destroyed at the end of the statement, and that writes the change
    // to the file.
    if (const std::optional<QString> Path = UsablePath())
        QSettings(*Path, QSettings::IniFormat).setValue(Key, Value);
}

void ClearProgramSettings()
{
    if (const std::optional<QString> Path = UsablePath())
        QSettings(*Path, QSettings::IniFormat).clear();
}

void SetSettingsProblemReporter(std::function<void(const QString& Text)> Report)
{
    ProblemReporter = std::move(Report);
}
