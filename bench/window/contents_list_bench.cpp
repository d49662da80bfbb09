// The window's contents list filled from a ZIP and a 7Z of 100,000 entries
// each, against `7zz l` on the same archives; then a sort by every column.
// Prints the medians, their ratios (goal: at most 1.5), the slowest sort
// (goal: under half a second) and our peak memory (goal: under 200 MiB).
// Runs offscreen; needs the modules beside it (bin/ of the build), and
// python3 and 7zz to make the archives.
//
//   build/bin/zb_contents_list_bench

#include "WindowBenchEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 100000;
constexpr int kRuns = 3;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool Run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double Seconds(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    const QString folder = work.path() + QStringLiteral("/archives");
    const QString tree = work.path() + QStringLiteral("/tree");
    QDir().mkpath(folder);

    // The ZIP, written by Python's zipfile; the 7Z, by 7zz from a tree of
    // the same files.
    const QString script = QStringLiteral(
        "import os, sys, zipfile\n"
        "tree, zpath, n = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
        "with zipfile.ZipFile(zpath, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    for i in range(n):\n"
        "        name = 'd%03d/f%06d.txt' % (i // 1000, i)\n"
        "        data = ('entry %d\\n' % i) * (1 + i % 7)\n"
        "        z.writestr(name, data)\n"
        "        path = os.path.join(tree, name)\n"
        "        os.makedirs(os.path.dirname(path), exist_ok=True)\n"
        "        open(path, 'w').write(data)\n");
    const QString zip = folder + QStringLiteral("/many.zip");
    const QString sevenZip = folder + QStringLiteral("/many.7z");
    if (!Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, tree, zip, QString::number(kEntries)})
        || !Run(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-mx=1"), sevenZip, QStringLiteral(".")}, tree)) {
        std::fprintf(stderr, "cannot make the archives (python3, 7zz)\n");
        return 1;
    }

    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    zb::bench::WindowBenchEnv bench(argc, argv, work.path() + QStringLiteral("/Zelkobar.ini"));
    std::unique_ptr<zb::frmMain> window = bench.window();
    window->action(QStringLiteral("mnuViewEvery"))->setChecked(false);

    bool ok = true;
    double slowestSort = 0;
    for (const QString &archive : {zip, sevenZip}) {
        std::vector<double> theirs;
        std::vector<double> ours;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            Run(QStringLiteral("7zz"), {QStringLiteral("l"), archive});
            theirs.push_back(Seconds(timer));
            timer.restart();
            window->OpenArchiveFile(archive, false);
            ours.push_back(Seconds(timer));
        }
        const int rows = window->entryModel().rowCount();
        const double a = Median(ours);
        const double b = Median(theirs);
        std::printf("%-9s %d rows: window %.3f s, 7zz l %.3f s, ratio %.2f (goal <= 1.50)\n",
                    qPrintable(QFileInfo(archive).fileName()), rows, a, b, a / b);
        ok = ok && rows >= kEntries;
        for (int column = 0; column < zb::EntryListModel::ColumnCount; ++column) {
            QElapsedTimer timer;
            timer.start();
            window->EntryColumnClick(column);
            slowestSort = std::max(slowestSort, Seconds(timer));
        }
    }
    std::printf("slowest sort by a column: %.3f s (goal < 0.5), peak memory %.1f MiB (goal < 200)\n", slowestSort,
                zb::bench::PeakKb() / 1024.0);
    return ok ? 0 : 1;
}
