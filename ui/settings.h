// The program's one settings file: the port that last reached the box, the folder Open and
// Save used last.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

// $XDG_CONFIG_HOME/morvel-sms-controller/morvel-sms-controller.conf, looked up at each use so it
// follows XDG_CONFIG_HOME as it is now (QSettings' own user scope takes the folder once per
// process, which the tests' private folders would not survive).
QString ProgramSettingsPath();

// A setting, or an invalid QVariant when it is not set. A settings file that is there but is no
// regular file (a FIFO would hold the read for good, a device would be read or written in
// place) is not touched: every setting is its default, nothing is kept, and the problem is
// reported once.
QVariant ProgramSetting(const QString& Key);
// Stores a setting; a setting that cannot be stored costs the user a click next time.
void SetProgramSetting(const QString& Key, const QVariant& Value);
// Removes every setting.
void ClearProgramSettings();

// Who hears, once per process, that the settings file cannot be used; standard error until set.
void SetSettingsProblemReporter(std::function<void(const QString& Text)> Report);
