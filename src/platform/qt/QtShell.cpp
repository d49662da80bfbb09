/*
 * File actions on a freedesktop desktop. viewText decodes up to 16 MiB of a file with
 * DecodeJapaneseText and shows it in a read-only window of its own. openWithAssociation asks
 * xdg-mime whether the type has a default program before handing the file to QDesktopServices.
 * chooseProgram lists desktop entries through ProgramsForType and starts the chosen one with the
 * words from ExecArguments, with no shell in between. showProperties shows either the details of
 * an archive entry or the file system's own data, in a modal dialog.
 */
#include "platform/qt/QtShell.h"

#include "core/TextEncoding.h"
#include "platform/qt/WindowHandles.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace zb {

namespace {

// Only the first 16 MiB of a file are read into the viewer; the rest is not shown.
constexpr qint64 kViewerLimit = 16 * 1024 * 1024;

QString MimeTypeOf(const QString &path)
{
    // The default match mode looks at content as well as name, so an extension alone does not
    // decide the type here.
    return QMimeDatabase().mimeTypeForFile(path).name();
}

QStringList ApplicationFolders()
{
    // QStandardPaths lists the user's writable folder first. ProgramsForType relies on that order
    // to let the user's entries win.
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("applications"),
                                     QStandardPaths::LocateDirectory);
}

// The desktop entry the user's or the system's lists name as the default
// program of a type; empty when there is none.
QString DefaultDesktopFile(const QString &mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // The wait is 5 seconds at most. A missing tool, a timeout or a failing exit all count as no
    // default.
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return {};
    return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
}

QString SizeText(quint64 bytes)
{
    // Digits are grouped by the Japanese locale, so 1234567 becomes "1,234,567", followed by the
    // unit.
    return QLocale(QLocale::Japanese).toString(static_cast<qulonglong>(bytes)) + QStringLiteral(" ﾊﾞｲﾄ");
}

}  // namespace

QStringList ExecArguments(const QString &exec, const QString &file)
{
    // Split as the desktop entry specification quotes: double quotes group,
    // a backslash escapes inside them.
    QStringList words;
    // The first pass splits the line into words, and the second turns field codes into the file.
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Inside quotes, a backslash takes the next character literally, even a quote. A lone
            // backslash at the very end is kept as it is.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                word += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote opens a word even when nothing follows inside it, so "" gives an empty
            // argument.
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            // Outside quotes, a backslash is an ordinary character of the word.
            word += c;
            inWord = true;
        }
    }
    // Example: env "A B" app %u -x %i gives the words env, A B, app, the file and -x.
    if (inWord)
        words << word;
    QStringList arguments;
    bool fileGiven = false;
    for (const QString &w : words) {
        if (w == QLatin1String("%f") || w == QLatin1String("%F") || w == QLatin1String("%u") || w == QLatin1String("%U")) {
            arguments << file;
            fileGiven = true;
        } else if (w.size() == 2 && w.startsWith(QLatin1Char('%'))) {
            // Any other two-character word beginning with % is dropped, whatever its second
            // character.
            continue;  // %i %c %k and the deprecated codes
        } else {
            QString plain = w;
            // A %% inside a longer word becomes a single percent sign, so 100%% gives 100%.
            arguments << plain.replace(QLatin1String("%%"), QLatin1String("%"));
        }
    }
    // An Exec line with no file code still gets the file as its last argument. An empty line gives
    // no arguments at all.
    if (!fileGiven && !arguments.isEmpty())
        arguments << file;
    return arguments;
}

QList<DesktopProgram> ProgramsForType(const QString &mimeType, const QStringList &applicationFolders)
{
    QList<DesktopProgram> named;
    QList<DesktopProgram> all;
    QStringList seen;
    for (const QString &folder : applicationFolders) {
        // Within each folder, the files are taken in name order.
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QString &file : files) {
            if (seen.contains(file))
                continue;  // the user's entry hides the system's of the same name
            seen << file;
            // Each file is read as INI through QSettings, and only the Desktop Entry group is
            // looked at.
            QSettings entry(QDir(folder).filePath(file), QSettings::IniFormat);
            entry.beginGroup(QStringLiteral("Desktop Entry"));
            const QString exec = entry.value(QStringLiteral("Exec")).toString();
            // Entries are skipped when they have no Exec, are hidden with NoDisplay=true, or are
            // not of Type Application. This also skips the class files that
            // XdgClassesRoot::setValue creates.
            if (exec.isEmpty() || entry.value(QStringLiteral("NoDisplay")).toString() == QLatin1String("true")
                || entry.value(QStringLiteral("Type")).toString() != QLatin1String("Application"))
                continue;
            // The Japanese name comes first, then the plain Name, then the file name when both are
            // empty.
            const QString name = entry.value(QStringLiteral("Name[ja]"), entry.value(QStringLiteral("Name"))).toString();
            const DesktopProgram program{name.isEmpty() ? file : name, exec, file};
            const QStringList types = entry.value(QStringLiteral("MimeType")).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
            // A program that names the type is in both lists; only one of the lists is returned.
            if (types.contains(mimeType))
                named << program;
            all << program;
        }
    }
    // The result is the programs that name the type, in folder and then name order, or every
    // program when none names it.
    return named.isEmpty() ? all : named;
}

void QtShell::viewText(const QString &path, WindowHandle owner)
{
    QFile file(path);
    // A file that cannot be opened shows nothing and reports nothing.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const DecodedText decoded = DecodeJapaneseText(file.read(kViewerLimit));
    // The viewer is parented to the owner, so it is deleted with the owner, yet it is a window of
    // its own. WA_DeleteOnClose frees it when the user closes it, since nothing else keeps a
    // pointer to it.
    auto *viewer = new QMainWindow(WidgetOf(owner));
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowFlag(Qt::Window);
    viewer->setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" [") + EncodingName(decoded.encoding)
                           + QStringLiteral("] - Zelkobar"));
    auto *text = new QPlainTextEdit(viewer);
    text->setObjectName(QStringLiteral("TextViewer"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setPlainText(decoded.text);
    viewer->setCentralWidget(text);
    viewer->resize(640, 480);
    viewer->show();
}

bool QtShell::hasGenericViewer() const
{
    // This only checks that xdg-open is on PATH; it is not run here.
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

int QtShell::openWithAssociation(const QString &path, WindowHandle)
{
    // The default program is only tested for existence; QDesktopServices then picks the program
    // itself.
    if (DefaultDesktopFile(MimeTypeOf(path)).isEmpty())
        return kShellNoAssociation;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path)) ? kShellStarted : 2;
}

void QtShell::showProperties(const QString &path, const EntryDetails *entry, WindowHandle owner)
{
    QDialog dialog(WidgetOf(owner));
    dialog.setObjectName(QStringLiteral("PropertiesDialog"));
    const QFileInfo info(path);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // For an archive entry, the title uses the part of its name after the last "/", so "dir/a.txt"
    // gives "a.txt".
    dialog.setWindowTitle((entry ? entry->name.section(QLatin1Char('/'), -1) : info.fileName())
                          + QStringLiteral("のﾌﾟﾛﾊﾟﾃｨ"));
    auto *form = new QFormLayout;
    const auto row = [form](const QString &label, const QString &value) {
        auto *text = new QLabel(value);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    if (entry != nullptr) {
        row(QStringLiteral("名前："), entry->name);
        row(QStringLiteral("種類："), entry->typeName);
        row(QStringLiteral("書庫："), entry->archive);
        row(QStringLiteral("ｻｲｽﾞ："), SizeText(entry->original));
        row(QStringLiteral("圧縮ｻｲｽﾞ："), SizeText(entry->compressed));
        // The ratio arrives as text, possibly padded, and is trimmed before the percent sign is
        // added.
        row(QStringLiteral("圧縮率："), entry->ratio.trimmed() + QStringLiteral(" %"));
        row(QStringLiteral("更新日時："), entry->time);
        row(QStringLiteral("属性："), entry->attributes);
        if (!entry->method.isEmpty())
            row(QStringLiteral("格納方法："), entry->method);
        // The CRC is shown as 8 upper-case hex digits with leading zeros, so 0x1a2b shows as
        // 00001A2B.
        if (entry->crc)
            row(QStringLiteral("CRC："), QStringLiteral("%1").arg(*entry->crc, 8, 16, QLatin1Char('0')).toUpper());
    } else {
        row(QStringLiteral("名前："), info.fileName());
        row(QStringLiteral("種類："), type.comment());
        row(QStringLiteral("場所："), info.absolutePath());
        row(QStringLiteral("ｻｲｽﾞ："), SizeText(static_cast<quint64>(info.size())));
        row(QStringLiteral("更新日時："), info.lastModified().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        row(QStringLiteral("属性："), info.isWritable() ? QStringLiteral("書き込み可") : QStringLiteral("読み取り専用"));
    }
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    dialog.exec();
}

void QtShell::chooseProgram(const QString &path, WindowHandle owner)
{
    // The type is judged from content and name, and the programs come from every applications
    // folder found.
    const QList<DesktopProgram> programs = ProgramsForType(MimeTypeOf(path), ApplicationFolders());
    QDialog dialog(WidgetOf(owner));
    dialog.setObjectName(QStringLiteral("ProgramChooser"));
    dialog.setWindowTitle(QStringLiteral("ﾌﾟﾛｸﾞﾗﾑの選択"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("\"") + QFileInfo(path).fileName() + QStringLiteral("\" を開くﾌﾟﾛｸﾞﾗﾑを選んで下さい。")));
    auto *list = new QListWidget;
    for (const DesktopProgram &program : programs)
        list->addItem(program.name);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // The list rows were added in the order of programs, so currentRow indexes programs directly.
    // No chosen row starts nothing.
    if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0)
        return;
    // The file goes as an argument of its own: no shell reads it.
    const QStringList arguments = ExecArguments(programs[list->currentRow()].exec, path);
    // The first word is the program, and the rest go as separate arguments; whether the start
    // succeeded is not checked.
    if (!arguments.isEmpty())
        QProcess::startDetached(arguments.first(), arguments.mid(1));
}

}  // namespace zb
