#pragma once
// Text values of the desktop's file-type database, outside the settings store.

#include <QString>

namespace zb {

class ClassesRoot;

// The root a key lives under. Only the classes root is used.
enum class RegistryRoot { ClassesRoot };

// The value's text up to its first NUL; empty when the key or value cannot be
// read, or when the value is longer than 1023 bytes.
QString ReadRegistryText(const ClassesRoot &classes, RegistryRoot root, const QString &subkey,
                         const QString &valueName);

// Creates or opens the key and sets the value; false when that failed.
bool WriteRegistryText(ClassesRoot &classes, RegistryRoot root, const QString &subkey,
                       const QString &valueName, const QString &text);

}  // namespace zb
