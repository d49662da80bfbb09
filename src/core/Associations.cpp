/*
 * Reads and writes the archive-extension associations in the classes root. AssociationGroups
 * gives, for each check box, its extensions, the settings keys that keep each extension's earlier
 * class, and a test of whether its modules are present. ReadAssociationBoxes turns these into the
 * dialog's box states at load, and ApplyAssociations acts on the boxes at OK. Applying first
 * points each extension at the program's class, or back at its remembered class. Then, only when
 * something needs it, it rewrites the class's values from kClassValues in order, stopping at the
 * first failed write.
 */
#include "core/Associations.h"

#include "core/ArchiveKinds.h"
#include "options/Registry.h"
#include "options/SettingKeys.h"
#include "platform/qt/DesktopEntryText.h"

namespace zb {

namespace {

// Each extension key's default value is compared against this text to decide whether the extension
// already belongs to the program.
const QString kClass = QString::fromLatin1(kArchiveClass);

// The file class's values in the order written; each write only after the
// one before it succeeded.
struct ClassValue {
    // Appended to the class name as is, so each non-empty subkey starts with its own backslash.
    const char *subkey;  // below the class; "" for the class key itself
    // Only the command entry uses the path; the other entries ignore it and return fixed text.
    QString (*text)(const QString &programPath);
};

// The desktop draws a file's icon from its MIME type; the class names the
// icon theme's archive picture for the places that show the program's.
QString ClassIcon(const QString &) { return QStringLiteral("package-x-generic"); }

// Ordered parent before child: the class key, its icon, the shell's default verb, that verb's
// caption, then the command the verb runs.
constexpr ClassValue kClassValues[] = {
    {"", [](const QString &) { return QStringLiteral("Archive File"); }},
    {"\\DefaultIcon", ClassIcon},
    {"\\shell", [](const QString &) { return QStringLiteral("open"); }},
    {"\\shell\\open", [](const QString &) { return QStringLiteral("Zelkobarで解凍"); }},
    {"\\shell\\open\\command", ProgramCommand},
};

// The extension key's own default value, with an empty QString passed to ReadRegistryText as the
// fallback.
QString DefaultOf(const ClassesRoot &classes, const char *extension)
{
    return ReadRegistryText(classes, RegistryRoot::ClassesRoot, QString::fromLatin1(extension), QString());
}

bool NamesOurClass(const ClassesRoot &classes, const char *extension)
{
    return DefaultOf(classes, extension) == kClass;
}

}  // namespace

// Built once, on the first call, as a function-local static, so the returned reference stays valid
// for the whole run.
const std::array<AssociationGroup, kAssociationGroupCount> &AssociationGroups()
{
    static constexpr const char *kLzh[] = {".lzh"};
    static constexpr const char *kZip[] = {".zip"};
    static constexpr const char *kCab[] = {".cab"};
    static constexpr const char *kTar[] = {".tar", ".tgz", ".tbz", ".taz", ".gz", ".bz2", ".z"};
    static constexpr const char *kBga[] = {".gza", ".bza"};
    static constexpr const char *kRar[] = {".rar"};
    static constexpr const char *kYz1[] = {".yz1"};
    static constexpr const char *k7z[] = {".7z"};
    // Slices keys::OldValue consecutively: LZH, ZIP and CAB take 0, 1 and 2, TAR's seven
    // extensions take 3 to 9, BGA takes 10 and 11, and RAR, YZ1 and 7Z take 12 to 14. That is
    // fifteen keys, one for each extension in group order.
    const auto old = [](int first, int count) { return std::span<const TextKey>(keys::OldValue + first, count); };
    static const std::array<AssociationGroup, kAssociationGroupCount> kGroups = {{
        {"ChkLzh", kLzh, old(0, 1), [](const ArchiverAvailability &a) { return a.HasUnlha32; }},
        {"ChkZip", kZip, old(1, 1), [](const ArchiverAvailability &a) { return a.HasUnzip32; }},
        {"ChkCab", kCab, old(2, 1), [](const ArchiverAvailability &a) { return a.HasCab32; }},
        {"ChkTar", kTar, old(3, 7), [](const ArchiverAvailability &a) { return a.HasTar32; }},
        {"ChkBga", kBga, old(10, 2), [](const ArchiverAvailability &a) { return a.HasBga32; }},
        {"ChkRar", kRar, old(12, 1), [](const ArchiverAvailability &a) { return a.HasUnrar32 && a.HasUnrar; }},
        {"ChkYz1", kYz1, old(13, 1), [](const ArchiverAvailability &a) { return a.HasYz1; }},
        {"Chk7Z", k7z, old(14, 1), [](const ArchiverAvailability &a) { return a.Has7zip32; }},
    }};
    return kGroups;
}

QString ProgramCommand(const QString &programPath)
{
    // The Desktop Entry field code %f passes one file path, so the program receives the file as
    // its single argument.
    return DesktopExecArgument(programPath) + QStringLiteral(" %f");
}

std::array<AssociationBox, kAssociationGroupCount> ReadAssociationBoxes(const ClassesRoot &classes,
                                                                        const ArchiverAvailability &available)
{
    std::array<AssociationBox, kAssociationGroupCount> boxes;
    for (int i = 0; i < kAssociationGroupCount; ++i) {
        const AssociationGroup &group = AssociationGroups()[i];
        // The first extension speaks for its group; both of BGA's must.
        bool checked = NamesOurClass(classes, group.extensions[0]);
        // Only BGA needs more than its first extension; TAR's other six extensions do not affect
        // its box.
        if (QLatin1String(group.box) == QLatin1String("ChkBga"))
            checked = checked && NamesOurClass(classes, group.extensions[1]);
        // Whether a box is checked does not depend on availability, so a disabled box can still
        // show as checked.
        boxes[i] = {checked, group.available(available)};
    }
    return boxes;
}

bool ApplyAssociations(ClassesRoot &classes, SettingsBackend &settings, const ArchiverAvailability &available,
                       const std::array<AssociationRequest, kAssociationGroupCount> &requests,
                       const QString &programPath)
{
    const QString command = ProgramCommand(programPath);
    // Read once, before any write, and compared with the new command to notice a moved program.
    const QString current = ReadRegistryText(classes, RegistryRoot::ClassesRoot,
                                             kClass + QStringLiteral("\\shell\\open\\command"), QString());
    bool writeClass = false;
    for (int i = 0; i < kAssociationGroupCount; ++i) {
        const AssociationGroup &group = AssociationGroups()[i];
        // A group whose modules are absent is left alone whatever its box asks for.
        if (!group.available(available) || requests[i] == AssociationRequest::Unchanged)
            continue;
        for (size_t e = 0; e < group.extensions.size(); ++e) {
            const QString extension = QString::fromLatin1(group.extensions[e]);
            const QString previous = DefaultOf(classes, group.extensions[e]);
            // The extension writes' own results go unnoticed.
            if (requests[i] == AssociationRequest::Clear) {
                // Restores the remembered class only for an extension that still names ours,
                // writing whatever Read returns for that extension's key.
                if (previous == kClass)
                    WriteRegistryText(classes, RegistryRoot::ClassesRoot, extension, QString(),
                                      Read(settings, group.previousKeys[e]));
            } else if (previous != kClass) {
                // An empty earlier value is not stored, so a class remembered before is not
                // overwritten with nothing.
                if (!previous.isEmpty())
                    Write(settings, group.previousKeys[e], previous);
                WriteRegistryText(classes, RegistryRoot::ClassesRoot, extension, QString(), kClass);
                writeClass = true;
            } else if (current != command) {
                writeClass = true;  // the program has moved
            }
        }
    }
    // Nothing newly associated and no move: the class is left as it is, and the call succeeds.
    if (!writeClass)
        return true;
    // A failed write returns at once and leaves the later values unwritten, although the
    // extensions already point at the class.
    for (const ClassValue &value : kClassValues) {
        if (!WriteRegistryText(classes, RegistryRoot::ClassesRoot, kClass + QString::fromLatin1(value.subkey), QString(),
                               value.text(programPath)))
            return false;
    }
    return true;
}

}  // namespace zb
