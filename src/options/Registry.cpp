/*
 * Reads and writes text values of the classes root through ClassesRoot; the root argument is
 * ignored, as the enum has only one root.
 */
#include "Registry.h"

#include "platform/ClassesRoot.h"

namespace zb {

namespace {
constexpr qsizetype kValueBufferSize = 1023;
}

QString ReadRegistryText(const ClassesRoot &classes, RegistryRoot, const QString &subkey,
                         const QString &valueName)
{
    const std::optional<QString> value = classes.value(subkey, valueName);
    if (!value)
        return {};
    // Counts UTF-8 bytes plus a terminating NUL: a value of 1022 bytes passes, one of 1023 bytes
    // gives empty.
    if (value->toUtf8().size() + 1 > kValueBufferSize)
        return {};
    const qsizetype nul = value->indexOf(QChar(0));
    return nul >= 0 ? value->left(nul) : *value;
}

bool WriteRegistryText(ClassesRoot &classes, RegistryRoot, const QString &subkey,
                       const QString &valueName, const QString &text)
{
    return classes.setValue(subkey, valueName, text);
}

}  // namespace zb
