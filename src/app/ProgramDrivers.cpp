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
#include <QFileDialog>
#include <QLocale>
#include <QUrl>
#include <cstdio>

namespace zb {

namespace {

// The file dialog of the open-archive command: the filter's "label|patterns"
// pairs become the dialog's "label (patterns)" entries.
QString AskArchiveFileInDialog(const QString &title, const QString &filter, const QString &folder)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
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
    zb::CompressDroppedItems(env_, paths, dropTotal, folderCount, &selfExtracting, &creationFormat);
}

void ProgramDrivers::CompressEachItem(const QStringList &paths, int dropTotal, int folderCount)
{
    env_.state.DropMode = true;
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
    frmMain window(env_, WindowSeams{fileTypes, network, openInDesktop, AskArchiveFileInDialog, &shell},
                   StartRequest{startFolder, startFileName});
    window.show();
    return app->exec();
}

}  // namespace zb
