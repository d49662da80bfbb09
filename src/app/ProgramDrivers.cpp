/*
 * Connects the start-up drivers to the real operations. Each drop driver hands its arguments,
 * together with the shared Env, to the free function of the same name. OpenMainWindow makes sure
 * the application exists, builds the desktop-facing seams and the main window, and runs the event
 * loop. Three file dialogs are passed to the window as seams: opening an archive, picking files to
 * compress and choosing where a new archive goes. All three read the same "label|patterns" filter
 * strings through DialogNameFilters.
 */
#include "app/ProgramDrivers.h"

#include "core/Env.h"
#include "core/ProgramState.h"
#include "compress/DropCompression.h"
#include "compress/EachCompression.h"
#include "compress/SfxFromDrops.h"
#include "extract/DropExtraction.h"
#include "platform/linux/MountedNetworkPlaces.h"
#include "platform/qt/GuiHost.h"
#include "platform/qt/MimeFileTypes.h"
#include "platform/qt/QtShell.h"
#include "window/MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QUrl>
#include <cstdio>

namespace zb {

namespace {

// A filter's "label|patterns" pairs as the dialog's "label (patterns)"
// entries; a label that ends with its own "(…)" has it replaced by the
// patterns the dialog matches with ("*.*" is every file only on Windows).
QStringList DialogNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Entries are read two at a time, and a trailing label without patterns is dropped: "LZH
    // (*.lzh)|*.lzh|All|*.*" gives "LZH (*.lzh)" and "All (*.*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString label = parts[i];
        // The > 0 test leaves alone a label whose only '(' is its first character.
        if (label.endsWith(QLatin1Char(')')) && label.lastIndexOf(QLatin1Char('(')) > 0)
            label = label.left(label.lastIndexOf(QLatin1Char('('))).trimmed();
        // Semicolon-separated patterns become space-separated: "Archives|*.lzh;*.zip" gives
        // "Archives (*.lzh *.zip)".
        filters << label + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// The file dialog of the open-archive command.
QString AskArchiveFileInDialog(const QString &title, const QString &filter, const QString &folder)
{
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(DialogNameFilters(filter));
    // A cancel, or an accept with no file, yields an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// The files to compress: several may be chosen, all in one folder.
QStringList PickFilesInDialog(const QString &title, const QString &filter, const QString &folder)
{
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(DialogNameFilters(filter));
    // A cancel yields an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// Where a new archive goes, its name and format. A name typed without the
// chosen filter's extension gets it, as the archive will.
std::optional<SaveArchiveChoice> SaveArchiveInDialog(const QString &title, const QString &filter, const QString &folder,
                                                     const QString &name, int position)
{
    const QStringList filters = DialogNameFilters(filter);
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks about a file of the same name itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
    // A position outside the filters leaves the dialog on its first filter.
    if (position >= 0 && position < filters.size())
        dialog.selectNameFilter(filters[position]);
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    SaveArchiveChoice choice;
    // indexOf gives -1 for a filter it cannot find, and max turns that into 0, the first filter.
    choice.position = std::max<int>(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    choice.path = dialog.selectedFiles().first();
    const QStringList parts = filter.split(QLatin1Char('|'));
    // The chosen filter's patterns sit at the odd index 2 × position + 1 of the raw string, and
    // value() gives an empty pattern when the index is out of range. With "LZH|*.lzh|ZIP|*.zip"
    // and position 1, the name "backup" becomes "backup.zip", while "backup.ZIP" is left as it is.
    const QString pattern = parts.value(choice.position * 2 + 1);
    if (pattern.startsWith(QStringLiteral("*.")) && !choice.path.endsWith(pattern.mid(1), Qt::CaseInsensitive))
        choice.path += pattern.mid(1);
    return choice;
}

}  // namespace

void ProgramDrivers::ExtractDroppedArchives(const QStringList &paths, const QStringList &typeKeys,
                                            DropAction mode)
{
    zb::ExtractDroppedArchives(env_, paths, typeKeys, mode);
}

void ProgramDrivers::CompressDroppedItems(const QStringList &paths, int dropTotal, int folderCount,
                                          bool selfExtracting, CreationFormatIndex creationFormat)
{
    // The callee receives the addresses of this call's own parameter copies, so it may read them
    // or write to them only during the call.
    zb::CompressDroppedItems(env_, paths, dropTotal, folderCount, &selfExtracting, &creationFormat);
}

void ProgramDrivers::CompressEachItem(const QStringList &paths, int dropTotal, int folderCount)
{
    // DropMode is set for this operation only; the other drivers leave it as it is.
    env_.state.DropMode = true;
    // The two null pointers stand in place of the self-extracting flag and the creation-format
    // choice that CompressDroppedItems passes.
    zb::CompressEachItem(env_, paths, dropTotal, folderCount, nullptr, nullptr);
}

void ProgramDrivers::MakeSfxFromDroppedArchives(const QStringList &paths, int lzhCount)
{
    zb::MakeSfxFromDroppedArchives(env_, paths, lzhCount);
}

void ProgramDrivers::MakeSfxFromDroppedItems(const QStringList &paths, int folderCount, int dropTotal)
{
    zb::MakeSfxFromDroppedItems(env_, paths, folderCount, dropTotal);
}

int ProgramDrivers::OpenMainWindow(const QString &startFolder, const QString &startFileName)
{
    // Without a display the window cannot be shown, so the driver reports that and returns status
    // 1.
    QApplication *app = gui_.ensureApplication();
    if (app == nullptr) {
        std::fputs("zelkobar: the window needs a display (none was found)\n", stderr);
        return 1;
    }
    // Type names in Japanese where the MIME database has them.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    MimeFileTypes::ChooseIconTheme();
    MimeFileTypes fileTypes;
    MountedNetworkPlaces network;
    const auto openInDesktop = [](const QString &path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    QtShell shell;
    // The window refers to the local seams, the shell and the lambdas. They stay alive because
    // exec() returns before any of them is destroyed.
    frmMain window(env_, WindowSeams{fileTypes, network, openInDesktop, AskArchiveFileInDialog, &shell,
                                               [](const QString &path) { return QFile::moveToTrash(path); },
                                               PickFilesInDialog, SaveArchiveInDialog},
                   StartRequest{startFolder, startFileName});
    window.show();
    // The event loop's exit code becomes the program's status.
    return app->exec();
}

}  // namespace zb
