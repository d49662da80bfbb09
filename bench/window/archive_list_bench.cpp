// The archive list of the main window, filled from a folder of 10,000 files
// of which 2,000 are archives (LZH, ZIP, 7Z, CAB, TGZ, RAR and self-extracting
// executables among plain ones), against what the same information costs
// without a window: `ls -l` of the folder plus the modules' check function on
// every archive. Prints the median of each side, their ratio and our peak
// memory. Runs offscreen; needs the modules beside it (bin/ of the build).
//
//   build/bin/zb_archive_list_bench [CORPUS]   (default: tests/fixtures/corpus/libarchive)

#include "WindowBenchEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kArchives = 2000;
constexpr int kRuns = 5;

struct Source {
    const char *file;       // in the corpus
    const char *extension;  // given to the copies
    zb::ArchiverPrefix checker;
    int mode;
};

const Source kSources[] = {
    {"test_read_format_lha_lh7.lzh", "lzh", zb::ArchiverPrefix::Unlha, 1},
    {"test_read_format_zip_filename_cp932.zip", "zip", zb::ArchiverPrefix::UnZip, 0},
    {"test_read_format_7zip_lzma2.7z", "7z", zb::ArchiverPrefix::SevenZip, 0},
    {"test_read_format_cab_1.cab", "cab", zb::ArchiverPrefix::Cab, 0},
    {"test_compat_gzip_1.tgz", "tgz", zb::ArchiverPrefix::Tar, 0},
    {"test_read_format_rar.rar", "rar", zb::ArchiverPrefix::Unrar, 0},
    {"test_read_format_7zip_sfx_pe.exe", "exe", zb::ArchiverPrefix::SevenZip, 0},
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString corpus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZB_CORPUS_DIR "/libarchive");
    QTemporaryDir work;
    const QString folder = work.path() + QStringLiteral("/files");
    QDir().mkpath(folder);

    // The folder: archives copied from the corpus, the rest plain files
    // (a tenth of them executables that are no archives).
    std::vector<std::pair<QString, const Source *>> archives;
    const int kinds = static_cast<int>(std::size(kSources));
    for (int i = 0; i < kArchives; ++i) {
        const Source &s = kSources[i % kinds];
        const QString name = QStringLiteral("a%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(QString::fromLatin1(s.extension));
        if (!QFile::copy(corpus + QLatin1Char('/') + QString::fromLatin1(s.file), folder + QLatin1Char('/') + name)) {
            std::fprintf(stderr, "cannot copy %s from %s\n", s.file, qPrintable(corpus));
            return 1;
        }
        archives.emplace_back(name, &s);
    }
    for (int i = kArchives; i < kFiles; ++i) {
        const bool exe = i % 10 == 0;
        QFile f(folder + QStringLiteral("/f%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(exe ? "exe" : "txt"));
        f.open(QIODevice::WriteOnly);
        f.write(exe ? QByteArray("MZ") + QByteArray(4000, '\x90') : QByteArray(300, 'x'));
    }

    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    zb::bench::WindowBenchEnv bench(argc, argv, work.path() + QStringLiteral("/Zelkobar.ini"));
    zb::Archivers &archivers = bench.archivers;

    // Theirs: the listing, and a check of every archive by its module (the
    // executables by every module in turn, as a probe must).
    std::vector<double> theirs;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QProcess ls;
        ls.setStandardOutputFile(QProcess::nullDevice());
        ls.start(QStringLiteral("ls"), {QStringLiteral("-l"), folder});
        ls.waitForFinished(-1);
        // An executable may be any module's self-extractor: each is asked in
        // turn until one knows it, as any probe must.
        const auto probe = [&](const QString &path) {
            for (const auto &[p, mode] : {std::pair{zb::ArchiverPrefix::Unlha, 1}, {zb::ArchiverPrefix::UnZip, 0},
                                          {zb::ArchiverPrefix::Cab, 0}, {zb::ArchiverPrefix::Tar, 0},
                                          {zb::ArchiverPrefix::Bga, 1}, {zb::ArchiverPrefix::Unrar, 0},
                                          {zb::ArchiverPrefix::SevenZip, 0}}) {
                if (archivers.module(p).checkArchive(path, mode) > 0)
                    return true;
            }
            return false;
        };
        int recognised = 0;
        for (const auto &[name, source] : archives) {
            const QString path = folder + QLatin1Char('/') + name;
            if (name.endsWith(QLatin1String(".exe")))
                recognised += probe(path);
            else
                recognised += archivers.module(source->checker).checkArchive(path, source->mode) != 0;
        }
        for (int i = kArchives; i < kFiles; i += 10)
            probe(folder + QStringLiteral("/f%1.exe").arg(i, 5, 10, QLatin1Char('0')));
        theirs.push_back(timer.nsecsElapsed() / 1e9);
        if (run == 0 && recognised != kArchives)
            std::fprintf(stderr, "note: %d of %d archives recognised by their module\n", recognised, kArchives);
    }

    // Ours: the window lists the folder (scan, probe, sort, select).
    std::unique_ptr<zb::frmMain> owned = bench.window();
    zb::frmMain &window = *owned;
    window.action(QStringLiteral("mnuViewEvery"))->setChecked(false);
    if (!window.folderTree().LocateFolderInTree(folder)) {
        std::fprintf(stderr, "cannot locate %s\n", qPrintable(folder));
        return 1;
    }
    std::vector<double> ours;
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        window.RefreshList();
        ours.push_back(timer.nsecsElapsed() / 1e9);
        rows = window.archiveModel().rowCount();
    }
    const double a = Median(ours);
    const double b = Median(theirs);
    std::printf("archive list of %d files (%d archives): %d rows\n", kFiles, kArchives, rows);
    std::printf("%-34s %8.3f s\n", "window fill (median)", a);
    std::printf("%-34s %8.3f s\n", "ls -l + check functions (median)", b);
    std::printf("ratio %.2f (goal <= 1.50), peak memory %.1f MiB\n", a / b, zb::bench::PeakKb() / 1024.0);
    return rows == kArchives ? 0 : 1;
}
