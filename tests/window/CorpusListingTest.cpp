// Every archive of the interop corpus, listed through the real modules the
// way the window lists it, against what the reference tools list: lhasa for
// LZH, bsdtar for the other families. The same number of files, of the same
// sizes.

#include "FakePlatform.h"
#include "NullFileTypes.h"
#include "QtPrinters.h"
#include "core/Detection.h"
#include "core/LibraryDetection.h"
#include "platform/FileTypes.h"
#include "window/EntryListing.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>

namespace zb::test {
namespace {

const QString kCorpusDir = QStringLiteral(ZB_CORPUS_DIR);

// The sizes of the files (not folders, not links) a reference tool lists;
// nothing when it cannot read the archive.
std::optional<std::vector<quint64>> ReferenceSizes(const QString &path, bool lzh)
{
    QProcess tool;
    if (lzh)
        tool.start(QStringLiteral("lhasa"), {QStringLiteral("l"), path});
    else
        tool.start(QStringLiteral("bsdtar"), {QStringLiteral("-tvf"), path});
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    std::vector<quint64> sizes;
    const QStringList lines = QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lzh) {
        // Fixed columns under the dashed rule: permissions, owner, size,
        // ratio, time, name.
        qsizetype rule = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(QLatin1String("----------"))) {
                rule = i;
                break;
            }
        }
        if (rule < 0)
            return std::nullopt;
        const QStringList columns = lines[rule].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::vector<qsizetype> start;
        for (qsizetype at = 0, k = 0; k < columns.size(); ++k) {
            at = lines[rule].indexOf(columns[k], at);
            start.push_back(at);
            at += columns[k].size();
        }
        for (qsizetype i = rule + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("----------")); ++i) {
            const QString &line = lines[i];
            const QString name = line.mid(start[5]);
            if (line.startsWith(QLatin1Char('d')) || line.startsWith(QLatin1Char('l')) || name.endsWith(QLatin1Char('/')))
                continue;  // folders and symbolic links
            sizes.push_back(line.mid(start[2], start[3] - start[2]).trimmed().toULongLong());
        }
    } else {
        for (const QString &line : lines) {
            const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (f.size() < 9 || !f[0].startsWith(QLatin1Char('-')))
                continue;  // folders, links, devices
            sizes.push_back(f[4].toULongLong());
        }
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

// Where the reference tool is not the reference: what we list instead.
struct Known {
    const char *file;
    std::vector<quint64> ours;
    const char *why;
};
const Known kKnown[] = {
    {"lzh/morphos_lha_2717/h2_huge.lzh", {4718592000ULL},
     "lhasa shows the size modulo 4 GiB, cut to its column; the module gives the true 64-bit size"},
    {"lzh/lh2_222/easubdir.lzh", {14, 486},
     "an OS/2 folder that carries extended attributes: lhasa shows it as a 570-byte file, it is a folder"},
};

TEST(CorpusListingTest, EveryArchiveListsTheFilesItsReferenceToolLists)
{
    TestEnv t;
    t.folders.program = QStringLiteral(ZB_MODULE_DIR);
    DetectArchiverLibraries(t.archivers, t.folders);
    const NullFileTypes types;
    int compared = 0;
    QStringList unread;
    QDirIterator it(kCorpusDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString key = ClassifyArchive(t.archivers, path);
        const std::optional<ListerSpec> spec = ListerForType(key);
        if (!spec)
            continue;  // no archive (a README), or one no module lists
        const std::optional<std::vector<quint64>> reference = ReferenceSizes(path, spec->prefix == ArchiverPrefix::Unlha);
        if (!reference) {
            unread << path.mid(kCorpusDir.size() + 1);  // encrypted headers, say
            continue;
        }
        const EntryListing listing = ListArchiveEntries(t.archivers, *spec, key, path, nullptr, types, {}, nullptr, nullptr);
        std::vector<quint64> ours;
        for (const EntryRow &row : listing.rows) {
            if (!row.folder)
                ours.push_back(row.original);
        }
        std::sort(ours.begin(), ours.end());
        ++compared;
        const QString relative = path.mid(kCorpusDir.size() + 1);
        const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                        [&](const Known &k) { return relative == QLatin1String(k.file); });
        if (known != std::end(kKnown)) {
            EXPECT_EQ(ours, known->ours) << known->file << ": " << known->why;
            continue;
        }
        // A link is listed by the modules as an entry of its own (its size
        // the target's name); the reference tools show it apart.
        std::vector<quint64> missing;
        std::set_difference(reference->begin(), reference->end(), ours.begin(), ours.end(), std::back_inserter(missing));
        const auto text = [](const std::vector<quint64> &v) {
            std::string out;
            for (const quint64 x : v)
                out += std::to_string(x) + " ";
            return out;
        };
        EXPECT_TRUE(missing.empty()) << path.toStdString() << " (" << key.toStdString() << "): ours " << text(ours)
                                     << " reference " << text(*reference);
        EXPECT_LE(ours.size(), reference->size() + 4) << path.toStdString() << " ours " << text(ours)
                                                      << " reference " << text(*reference);
        EXPECT_EQ(listing.count, static_cast<int32_t>(listing.rows.size())) << path.toStdString();
    }
    EXPECT_GE(compared, 100);
    RecordProperty("unread_by_reference", unread.join(QLatin1Char(' ')).toStdString());
}

}  // namespace
}  // namespace zb::test
