/*
 * Maps registry-style class keys onto one user's XDG files. An extension key such as ".zip" reads
 * and writes the default desktop id for its MIME type in mimeapps.list under the config home. Any
 * other key reads and writes one entry of the desktop file named after its first component, under
 * the data home's applications folder. IniLines edits these files line by line so that untouched
 * lines survive, LoadFile and SaveFile move them to and from disk, and ClassEntryOf turns a subkey
 * and value name into a desktop-file key. Setting a default for a type the MIME database lacks
 * installs the program's own MIME package first.
 */
#include "XdgClassesRoot.h"

#include "platform/qt/DesktopEntryText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <utility>

namespace zb {

namespace {

constexpr QLatin1String kDefaultApplications("Default Applications");
constexpr QLatin1String kDesktopEntry("Desktop Entry");
constexpr QLatin1String kDesktopSuffix(".desktop");
// This prefix marks the desktop-file keys that hold class values with no standard desktop-entry
// key.
constexpr QLatin1String kKeyPrefix("X-Zelkobar-Key-");

// An INI-style file (mimeapps.list, a desktop file) as its lines, so that a
// change to one entry leaves every other line, comment and group as written.
class IniLines {
public:
    static IniLines FromUtf8(const QByteArray &bytes)
    {
        IniLines ini;
        if (bytes.isEmpty())
            return ini;
        // Example: "a\nb\n" splits into a, b and "", and the empty last item is dropped while the
        // final break is remembered. "a\nb" keeps both lines and records that there was no final
        // break. Empty bytes give no lines.
        ini.m_lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        if (ini.m_lines.constLast().isEmpty())
            ini.m_lines.removeLast();  // the final line break
        else
            ini.m_finalBreak = false;
        // Line endings are judged by the first line alone. The carriage returns stay on the stored
        // lines, and set() adds one to the lines it writes.
        if (!ini.m_lines.isEmpty() && ini.m_lines.constFirst().endsWith(QLatin1Char('\r')))
            ini.m_carriageReturn = QStringLiteral("\r");
        return ini;
    }

    static IniLines FromLines(QStringList lines)
    {
        IniLines ini;
        // Lines made this way use LF and get a final break when written.
        ini.m_lines = std::move(lines);
        return ini;
    }

    QByteArray toUtf8() const
    {
        QString text = m_lines.join(QLatin1Char('\n'));
        // An empty file stays empty instead of becoming a lone line break.
        if (m_finalBreak && !m_lines.isEmpty())
            text += QLatin1Char('\n');
        return text.toUtf8();
    }

    // The raw text of the first entry named key in the group.
    std::optional<QString> value(QLatin1String group, const QString &key) const
    {
        QString current;
        // Entries before any group header belong to the group "" and never match.
        for (const QString &line : m_lines) {
            if (const auto name = GroupName(line)) {
                current = *name;
                continue;
            }
            const auto entry = Entry(line);
            if (entry && current == group && entry->first == key)
                return entry->second;
        }
        return std::nullopt;
    }

    // Replaces the first entry named key in the group (and drops its
    // duplicates), or adds it after the group's last entry, or adds the group
    // at the end.
    void set(QLatin1String group, const QString &key, const QString &rawValue)
    {
        // The new line keeps the file's line ending.
        const QString line = key + QLatin1Char('=') + rawValue + m_carriageReturn;
        qsizetype found = -1;
        qsizetype insertAt = -1;  // after the first group's header or last entry
        bool inFirstGroup = false;
        QString current;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (const auto name = GroupName(m_lines.at(i))) {
                current = *name;
                // Only the group's first header sets insertAt. A later group of the same name
                // still has its entries replaced or removed, but never receives a new one.
                inFirstGroup = current == group && insertAt < 0;
                if (inFirstGroup)
                    insertAt = i + 1;
                continue;
            }
            const auto entry = Entry(m_lines.at(i));
            if (!entry || current != group)
                continue;
            // Only entries move insertAt, so comments and blank lines after the group's last entry
            // stay after the added line.
            if (inFirstGroup)
                insertAt = i + 1;
            if (entry->first != key)
                continue;
            // The first match is rewritten in place. Later matches are removed, and i steps back
            // so that the line moved up into the slot is not skipped.
            if (found < 0) {
                found = i;
                m_lines[i] = line;
            } else {
                m_lines.removeAt(i--);
            }
        }
        if (found >= 0)
            return;
        // Example: with the lines [Default Applications], a=x; then a blank line and [Added
        // Associations], setting b puts its line at index 2, between a=x; and the blank.
        if (insertAt >= 0) {
            m_lines.insert(insertAt, line);
            return;
        }
        // A group added at the end is parted from earlier text by a blank line, unless the last
        // line is blank already.
        if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
            m_lines.append(m_carriageReturn);
        m_lines.append(QLatin1Char('[') + group + QLatin1Char(']') + m_carriageReturn);
        m_lines.append(line);
    }

    // Drops every entry named key in the group; false when there was none.
    bool remove(QLatin1String group, const QString &key)
    {
        bool removed = false;
        QString current;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (const auto name = GroupName(m_lines.at(i))) {
                current = *name;
                continue;
            }
            const auto entry = Entry(m_lines.at(i));
            if (entry && current == group && entry->first == key) {
                // i-- keeps the scan on the line that moved into the freed slot.
                m_lines.removeAt(i--);
                removed = true;
            }
        }
        return removed;
    }

private:
    static std::optional<QString> GroupName(const QString &line)
    {
        const QString text = line.trimmed();
        // Blanks around the brackets are allowed, and "[]" gives the empty name.
        if (text.size() < 2 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
            return std::nullopt;
        return text.mid(1, text.size() - 2);
    }

    // "key = value": the key without blanks around it, the value without the
    // blanks after "=" (and without a carriage return).
    static std::optional<std::pair<QString, QString>> Entry(const QString &line)
    {
        QString text = line;
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        // A line beginning with # is a comment even when it holds "=".
        if (text.trimmed().startsWith(QLatin1Char('#')))
            return std::nullopt;
        const qsizetype equals = text.indexOf(QLatin1Char('='));
        if (equals < 0)
            return std::nullopt;
        qsizetype start = equals + 1;
        // Example: "Name = A B \r" gives the key Name and the value "A B ". Blanks after the value
        // are kept.
        while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
            ++start;
        return std::pair(text.left(equals).trimmed(), text.mid(start));
    }

    QStringList m_lines;
    // This is false when the read text did not end with a line break, and toUtf8 then writes none
    // either.
    bool m_finalBreak = true;
    QString m_carriageReturn;  // "\r" when the file ends its lines with CR LF
};

bool HasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // C0 controls and DEL are caught here; a line feed in a name or key would split its line
        // in the file.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// A class name that can be a desktop file's name and a desktop id in a list.
bool IsClassName(const QString &name)
{
    // Path separators and ".." are refused, so the name stays one file inside the applications
    // folder. ";" is refused because it separates desktop ids in mimeapps.list.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String("..")) && !name.contains(QLatin1Char(';'))
        && !HasControlCharacter(name);
}

bool IsExtensionKey(const QString &subkey)
{
    // Extension keys begin with a dot, such as ".zip"; every other subkey is a class key.
    return subkey.startsWith(QLatin1Char('.'));
}

// The class and the desktop-file entry that hold a value of a class key.
struct ClassEntry {
    QString className;
    QString key;
};

std::optional<ClassEntry> ClassEntryOf(const QString &subkey, const QString &valueName)
{
    QStringList path = subkey.split(QLatin1Char('\\'));
    const QString className = path.takeFirst();
    // split always yields a first item, the class. An empty component, as in a doubled or trailing
    // backslash, rejects the subkey.
    if (!IsClassName(className) || path.contains(QString()))
        return std::nullopt;
    // Only default values map onto standard keys. The class's own default is Name, DefaultIcon is
    // Icon, and shell\open\command is Exec, with the path compared in any letter case.
    if (valueName.isEmpty()) {
        // Key names compare without regard to case.
        const QString below = path.join(QLatin1Char('\\')).toLower();
        if (below.isEmpty())
            return ClassEntry{className, QStringLiteral("Name")};
        if (below == QLatin1String("defaulticon"))
            return ClassEntry{className, QStringLiteral("Icon")};
        if (below == QLatin1String("shell\\open\\command"))
            return ClassEntry{className, QStringLiteral("Exec")};
    }
    // Every other value gets a prefixed key with the path joined by "/", keeping its case. For
    // example, subkey "C\Shell\Edit" with value name "X" gives kKeyPrefix followed by
    // "Shell/Edit-X" in C.desktop.
    QString key = kKeyPrefix + path.join(QLatin1Char('/'));
    if (!valueName.isEmpty())
        key += QLatin1Char('-') + valueName;
    // "=" would end the key, "[" would start a locale.
    if (key.contains(QLatin1Char('=')) || key.contains(QLatin1Char('['))
        || key.contains(QLatin1Char(']')) || HasControlCharacter(key))
        return std::nullopt;
    return ClassEntry{className, key};
}

// Missing lets setValue start from an empty list or a new file. Failed makes it refuse, so an
// unreadable file is never overwritten.
enum class Load { Read, Missing, Failed };

Load LoadFile(const QString &path, IniLines &ini)
{
    QFile file(path);
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return Load::Failed;
    ini = IniLines::FromUtf8(file.readAll());
    return Load::Read;
}

bool SaveFile(const QString &path, const IniLines &ini)
{
    // The parent folders are made first. QSaveFile replaces the target only on commit, so a failed
    // write leaves the old file in place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray bytes = ini.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // cancelWriting throws away the partial output, and commit is never reached.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}


// Every name a list may file the type under: the name given first, then the
// database's own name for it and its aliases. Desktops look a type up by its
// own name, simple readers by the name file(1) reports; both find one entry.
QStringList MimeTypeKeys(const QString &mimeType)
{
    // removeDuplicates keeps the first copy of each name, so the given name stays first and is
    // looked up first.
    QStringList keys{mimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (type.isValid()) {
        keys << type.name() << type.aliases();
        keys.removeDuplicates();
    }
    return keys;
}

// The types the desktop's MIME database lacks, in our own package: GZA, BZA
// and YZ1 always, LZH only where the database has no type for it.
QByteArray UserMimePackage()
{
    // This is a Qt resource. When it cannot be read, the package is empty and
    // installUserMimePackage installs nothing.
    QFile file(QStringLiteral(":/zelkobar/zelkobar-mime.xml"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray package = file.readAll();
    // The check is made against the database as it is at call time.
    if (!QMimeDatabase().mimeTypeForName(QStringLiteral("application/x-lzh-compressed")).isValid()) {
        static constexpr char kLzh[] =
            "  <mime-type type=\"application/x-lzh-compressed\">\n"
            "    <comment>LZH archive</comment>\n"
            "    <comment xml:lang=\"ja\">LZH 書庫</comment>\n"
            "    <generic-icon name=\"package-x-generic\"/>\n"
            "    <magic priority=\"60\">\n"
            "      <match type=\"string\" offset=\"2\" value=\"-lh\"/>\n"
            "    </magic>\n"
            "    <glob pattern=\"*.lzh\"/>\n"
            "    <glob pattern=\"*.lha\"/>\n"
            "  </mime-type>\n";
        // The LZH definition goes just before the closing tag; a package without that tag is
        // returned unchanged.
        const qsizetype end = package.lastIndexOf("</mime-info>");
        if (end >= 0)
            package.insert(end, kLzh);
    }
    return package;
}

}  // namespace

// The defaults are the writable config and data locations of the current user.
XdgClassesRoot::XdgClassesRoot()
    : XdgClassesRoot(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                     QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
{
}

XdgClassesRoot::XdgClassesRoot(QString configHome, QString dataHome)
    : m_configHome(std::move(configHome)), m_dataHome(std::move(dataHome))
{
}

QString XdgClassesRoot::MimeTypeOfExtension(const QString &extension)
{
    // Archive extensions map to fixed types before the database is asked, so they keep the same
    // type whatever the desktop's database holds.
    static constexpr std::pair<const char *, const char *> kArchiveTypes[] = {
        {".lzh", "application/x-lzh-compressed"},
        {".zip", "application/zip"},
        {".cab", "application/vnd.ms-cab-compressed"},
        {".tar", "application/x-tar"},
        {".tgz", "application/x-compressed-tar"},
        {".tbz", "application/x-bzip-compressed-tar"},
        {".taz", "application/x-tarz"},
        {".gz", "application/gzip"},
        {".bz2", "application/x-bzip2"},
        {".z", "application/x-compress"},
        {".gza", "application/x-gza"},
        {".bza", "application/x-bza"},
        {".rar", "application/x-rar"},
        {".yz1", "application/x-yz1"},
        {".7z", "application/x-7z-compressed"},
    };
    // Refused inputs are "", a lone ".", a name without the leading dot such as "zip", and
    // anything with a path separator.
    if (extension.size() < 2 || !extension.startsWith(QLatin1Char('.'))
        || extension.contains(QLatin1Char('/')) || extension.contains(QLatin1Char('\\')))
        return {};
    // The table is compared without regard to case, so ".LZH" matches ".lzh".
    const QString lower = extension.toLower();
    for (const auto &[known, mimeType] : kArchiveTypes) {
        if (lower == QLatin1String(known))
            return QString::fromLatin1(mimeType);
    }
    // The dummy name "x" plus the extension lets the database match by glob alone. Its default
    // type means no match.
    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QLatin1Char('x') + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return {};
    return type.name();
}

QString XdgClassesRoot::userMimePackagePath() const
{
    return m_dataHome + QStringLiteral("/mime/packages/zelkobar.xml");
}

bool XdgClassesRoot::installUserMimePackage() const
{
    const QByteArray package = UserMimePackage();
    if (package.isEmpty())
        return false;
    const QString path = userMimePackagePath();
    QFile current(path);
    // An identical package already on disk is left alone, and the database is not rebuilt.
    if (current.open(QIODevice::ReadOnly) && current.readAll() == package)
        return true;
    // The read handle is closed before QSaveFile replaces the file.
    current.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit())
        return false;
    // The database is rebuilt from the packages; without the tool the
    // package waits for the next rebuild.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // Without the tool, the package stays saved but false is returned.
    if (tool.isEmpty())
        return false;
    QProcess update;
    update.setStandardOutputFile(QProcess::nullDevice());
    update.setStandardErrorFile(QProcess::nullDevice());
    update.start(tool, {m_dataHome + QStringLiteral("/mime")});
    // The wait is up to 60 seconds; a timeout, crash or non-zero exit all give false.
    return update.waitForFinished(60000) && update.exitStatus() == QProcess::NormalExit && update.exitCode() == 0;
}

QString XdgClassesRoot::mimeAppsListPath() const
{
    return m_configHome + QStringLiteral("/mimeapps.list");
}

QString XdgClassesRoot::desktopFilePath(const QString &className) const
{
    if (!IsClassName(className))
        return {};
    // An invalid name gives "", which LoadFile then reports as missing.
    return m_dataHome + QStringLiteral("/applications/") + className + kDesktopSuffix;
}

std::optional<QString> XdgClassesRoot::value(const QString &subkey, const QString &valueName) const
{
    IniLines ini;
    if (IsExtensionKey(subkey)) {
        // Extension keys carry only a default value.
        if (!valueName.isEmpty())
            return std::nullopt;
        const QString mimeType = MimeTypeOfExtension(subkey);
        if (mimeType.isEmpty() || LoadFile(mimeAppsListPath(), ini) != Load::Read)
            return std::nullopt;
        std::optional<QString> list;
        // The first of the type's names that has an entry wins.
        for (const QString &key : MimeTypeKeys(mimeType)) {
            if ((list = ini.value(kDefaultApplications, key)))
                break;
        }
        if (!list)
            return std::nullopt;
        // The first desktop id of the list is the default.
        for (const QString &item : list->split(QLatin1Char(';'))) {
            // Example: "foo.desktop;bar.desktop;" gives "foo". A list of nothing but separators
            // gives no value.
            QString id = item.trimmed();
            if (id.isEmpty())
                continue;
            if (id.endsWith(kDesktopSuffix))
                id.chop(kDesktopSuffix.size());
            return id;
        }
        return std::nullopt;
    }

    const auto entry = ClassEntryOf(subkey, valueName);
    if (!entry || LoadFile(desktopFilePath(entry->className), ini) != Load::Read)
        return std::nullopt;
    const auto raw = ini.value(kDesktopEntry, entry->key);
    if (!raw)
        return std::nullopt;
    // Values are stored escaped by EscapeDesktopString in setValue and are read back through its
    // counterpart here.
    return UnescapeDesktopString(*raw);
}

bool XdgClassesRoot::setValue(const QString &subkey, const QString &valueName, const QString &text)
{
    IniLines ini;
    if (IsExtensionKey(subkey)) {
        const QString mimeType = MimeTypeOfExtension(subkey);
        // Only the default value can be set. An empty text clears the default, and any other text
        // must be a valid class name, since it becomes a desktop id.
        if (!valueName.isEmpty() || mimeType.isEmpty() || (!text.isEmpty() && !IsClassName(text)))
            return false;
        const QString path = mimeAppsListPath();
        const Load load = LoadFile(path, ini);
        // A missing list counts as empty and is created on save; an unreadable one is left
        // untouched.
        if (load == Load::Failed)
            return false;
        // One entry for the type, under the name given: the others go.
        bool changed = false;
        for (const QString &key : MimeTypeKeys(mimeType)) {
            // With a text, the entries under the canonical name and the aliases are removed, and
            // the given name's entry is set below. With an empty text, every entry for the type is
            // removed.
            if (key != mimeType || text.isEmpty())
                changed = ini.remove(kDefaultApplications, key) || changed;
        }
        if (!text.isEmpty()) {
            // A type the database does not know gets the program's package installed first; a
            // failed install does not stop the change.
            if (!QMimeDatabase().mimeTypeForName(mimeType).isValid())
                installUserMimePackage();
            // The value written is the single desktop id, such as "MyClass.desktop;".
            ini.set(kDefaultApplications, mimeType, text + kDesktopSuffix + QLatin1Char(';'));
            changed = true;
        }
        // Nothing to write when there was no such default.
        return !changed || SaveFile(path, ini);
    }

    const auto entry = ClassEntryOf(subkey, valueName);
    if (!entry)
        return false;
    const QString path = desktopFilePath(entry->className);
    switch (LoadFile(path, ini)) {
    case Load::Failed:
        return false;
    case Load::Missing:
        // A new class file is a hidden application that does not run in a terminal, so
        // ProgramsForType never lists it.
        ini = IniLines::FromLines({QLatin1Char('[') + kDesktopEntry + QLatin1Char(']'),
                                   QStringLiteral("Type=Application"),
                                   QStringLiteral("NoDisplay=true"),
                                   QStringLiteral("Terminal=false")});
        break;
    case Load::Read:
        break;
    }
    // The whole file is rewritten even when the value is unchanged.
    ini.set(kDesktopEntry, entry->key, EscapeDesktopString(text));
    return SaveFile(path, ini);
}

}  // namespace zb
