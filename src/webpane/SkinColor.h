// The skin colour of webs: a value "CustomColor" under a per-product key.
//
// On Windows the key lives in the local-machine registry. Here a plain settings file stands in
// for it: "webs/registry.ini" under the per-user configuration directory ($XDG_CONFIG_HOME,
// normally ~/.config). Each registry key is one group named by its full key path without the
// leading backslash, matched without regard to case as registry keys are, for example
//
//   [Software\ov\ux\'\Init]
//   CustomColor=$FF0000
//
// The value is a signed 32-bit integer in decimal, or hexadecimal after "$", in the layout
// 0x00BBGGRR (red in the lowest byte).
#pragma once

#include <QString>
#include <optional>

namespace webs {

inline constexpr qint32 kDefaultColor = 15452820;  // 0xEBCA94: red 148, green 202, blue 235

// The colour key: base (when at least 5 characters long, else "\Software\ov\ux") + "\" +
// product key + "\Init".
QString ColorKeyPath(const QString& productKey, const QString& registryBase);

// Reads a "CustomColor" value; nothing when it is empty or does not parse.
std::optional<qint32> ParseColorValue(const QString& text);

// The file that stands in for the local-machine registry.
QString RegistryFilePath();

// Reads "CustomColor" of the key from the settings file. The key's group is added to the file
// when it is missing (the key is opened for writing and created when missing). Any failure,
// an empty or unparsable value gives the default colour.
qint32 ReadCustomColor(const QString& registryFile, const QString& keyPath);

}  // namespace webs
