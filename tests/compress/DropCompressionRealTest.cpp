// Drop compression with the real modules: adding to an archive that exists
// keeps what it held, and overwriting replaces it whole.

#include "compress/DropCompression.h"

#include "FakePlatform.h"
#include "TempTree.h"
#include "core/LibraryDetection.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace zb {
namespace {

using test::TempTree;
using test::TestEnv;
using F = CreationFormatIndex;

// The member names a reference tool lists, one per line of its output.
QString Listing(const QString &program, const QStringList &arguments)
{
    // Runs the lister synchronously and waits up to 60 seconds. A timeout or a nonzero exit code
    // records a non-fatal failure and returns an empty string, so the member checks below then see
    // no names at all.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed";
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Uses the modules found under ZB_MODULE_DIR rather than the recorder, so the archives are real
// and the external listers can read them back.
class DropCompressionReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.folders.program = QStringLiteral(ZB_MODULE_DIR);
        DetectArchiverLibraries(t.archivers, t.folders);
        // ASSERT_TRUE inside SetUp ends the test before its body runs when the LZH module or
        // either ZIP module is missing.
        ASSERT_TRUE(t.archivers.availability.HasUnlha32);
        ASSERT_TRUE(t.archivers.availability.HasZip32j && t.archivers.availability.HasZip32);
        // With ArcName at 0, the archive-name dialog is shown on each drop, which is why compress
        // scripts its answer every time.
        t.settings.values[QStringLiteral("ArcName")] = QStringLiteral("0");
        old = tree.file(QStringLiteral("in/old.txt"), "the first member");
        added = tree.file(QStringLiteral("in/added.txt"), "the second member");
    }

    // Drops one file, with no folders and no self-extraction. True means no box appeared without a
    // scripted answer.
    bool compress(const QString &path, F format)
    {
        t.nameDialog.answers = {QStringLiteral("書庫")};
        bool sfx = false;
        CompressDroppedItems(t.env, {path}, 1, 0, &sfx, &format);
        return t.prompts.unscriptedBoxes == 0;
    }

    TestEnv t;
    TempTree tree;
    QString old, added;
};

TEST_F(DropCompressionReal, AddingKeepsTheMembersAndOverwritingReplacesThem)
{
    struct Format {
        F format;
        const char *extension;
        const char *title;
        QStringList lister;
    };
    const Format formats[] = {
        {F::Lzh, ".lzh", "Zelkobar - LZH追加圧縮", {QStringLiteral("lhasa"), QStringLiteral("l")}},
        {F::Zip, ".zip", "Zelkobar - ZIP追加圧縮", {QStringLiteral("unzip"), QStringLiteral("-l")}},
    };
    const QString desktop = t.folders.paths[SpecialFolder::Desktop];
    for (const Format &f : formats) {
        SCOPED_TRACE(f.extension);
        const QString archive = desktop + QStringLiteral("/書庫") + QLatin1String(f.extension);
        // Cleared for each format, so the expected counts of 1 and 2 below count only this
        // format's boxes.
        t.prompts.shown.clear();
        // The first drop finds no archive yet, so no question is asked.
        ASSERT_TRUE(compress(old, f.format));
        EXPECT_TRUE(t.prompts.shown.isEmpty());
        ASSERT_TRUE(QFile::exists(archive));

        // 追加圧縮: both members.
        t.prompts.answerResult(IdYes);
        ASSERT_TRUE(compress(added, f.format));
        ASSERT_EQ(t.prompts.shown.size(), 1) << t.prompts.shown.last().text.toStdString();
        const QString both = Listing(f.lister[0], {f.lister[1], archive});
        EXPECT_TRUE(both.contains(QStringLiteral("old.txt"))) << both.toStdString();
        EXPECT_TRUE(both.contains(QStringLiteral("added.txt"))) << both.toStdString();

        // 上書き: the new archive holds only what was dropped now.
        t.prompts.answerResult(IdNo);
        ASSERT_TRUE(compress(added, f.format));
        // IdNo answered the second question, so the count of boxes reaches 2 and the old member
        // must be gone.
        ASSERT_EQ(t.prompts.shown.size(), 2) << t.prompts.shown.last().text.toStdString();
        const QString replaced = Listing(f.lister[0], {f.lister[1], archive});
        EXPECT_FALSE(replaced.contains(QStringLiteral("old.txt"))) << replaced.toStdString();
        EXPECT_TRUE(replaced.contains(QStringLiteral("added.txt"))) << replaced.toStdString();
        // Nothing set aside is left beside it.
        EXPECT_EQ(QDir(desktop).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("書庫") + QLatin1String(f.extension)});
        // Removing the archive leaves the Desktop empty for the next format, whose listing check
        // expects only its own archive.
        QFile::remove(archive);
    }
}

}  // namespace
}  // namespace zb
