// Dropped archives extracted by the real unzip32 and 7-zip32 modules through
// the program's module host: the password of encrypted archives is asked
// once for the batch, a wrong one fails cleanly, and the stop button of the
// progress window cancels a long extraction without leaving half a file.

#include "core/Detection.h"
#include "core/LibraryDetection.h"
#include "core/MessageTexts.h"
#include "extract/DropExtraction.h"
#include "extract/ExtractionCommands.h"

#include "FakePlatform.h"
#include "TempTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>

namespace zb {
namespace {

using test::TempTree;
using test::TestEnv;

constexpr qint64 kMiB = 1024 * 1024;

// Copies the real modules into the program folder and finds them there.
void InstallRealModules(TestEnv &t)
{
    for (const char *module : {ZB_UNZIP32_MODULE, ZB_SEVENZIP32_MODULE}) {
        const QString source = QString::fromUtf8(module);
        const QString target = t.folders.program + QLatin1Char('/') + QFileInfo(source).fileName();
        ASSERT_TRUE(QFile::copy(source, target)) << module;
    }
    DetectArchiverLibraries(t.archivers, t.folders);
    ASSERT_TRUE(t.archivers.availability.has(RosterId::Unzip32));
    ASSERT_TRUE(t.archivers.availability.has(RosterId::SevenZip32));
}

QByteArray RandomBytes(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Runs a reference tool in folder; the test fails when it does.
void Tool(const QString &folder, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

// Every file below folder (hidden ones too), by relative path, with its bytes.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files.insert(QDir(folder).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

// What a drop leaves on the desktop: the archives' folders and every file in them.
QStringList DesktopEntries(const TestEnv &t)
{
    QStringList entries;
    const QString desktop = t.folders.paths.value(SpecialFolder::Desktop);
    QDirIterator it(desktop, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(QDir(desktop).relativeFilePath(it.next()));
    entries.sort();
    return entries;
}

// Source trees of two archives and the archives themselves, encrypted with
// the given passwords.
struct EncryptedPair {
    EncryptedPair(const QString &zipPassword, const QString &sevenZipPassword)
    {
        tree.file(QStringLiteral("docs/readme.txt"), "Zelkobar の説明書\r\n");
        tree.file(QStringLiteral("docs/report.bin"), RandomBytes(300 * 1024, 1));
        tree.file(QStringLiteral("docs/notes/todo.txt"), QByteArray(5000, 'x'));
        tree.file(QStringLiteral("photos/beach.raw"), RandomBytes(200 * 1024, 2));
        tree.file(QStringLiteral("photos/2024/list.txt"), "one\ntwo\n");
        zip = tree.path(QStringLiteral("in/docs.zip"));
        sevenZip = tree.path(QStringLiteral("in/photos.7z"));
        tree.folder(QStringLiteral("in"));
        Tool(tree.path(QStringLiteral("docs")), QStringLiteral("zip"),
             {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"), zipPassword, zip, QStringLiteral(".")});
        Tool(tree.path(QStringLiteral("photos")), QStringLiteral("7zz"),
             {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-p") + sevenZipPassword,
              QStringLiteral("-mhe=off"), sevenZip, QStringLiteral(".")});
    }
    TempTree tree;
    QString zip, sevenZip;
};

TEST(PasswordAndCancel, EncryptedArchivesDroppedTogetherAskOnce)
{
    struct Case {
        const char *name;
        QString zipPassword, sevenZipPassword;
        QStringList typed;   // the user's answers, one per dialog
        int dialogs;
        bool zipExtracted, sevenZipExtracted;
        QString summary;     // empty: no box at all
    };
    const Case cases[] = {
        {"the right password for both", QStringLiteral("secret"), QStringLiteral("secret"), {QStringLiteral("secret")},
         1, true, true, QString()},
        {"a wrong password, asked again for the next archive", QStringLiteral("secret"), QStringLiteral("secret"),
         {QStringLiteral("wrong"), QStringLiteral("wrong again")}, 2, false, false, texts::ExtractionFailed()},
        {"the first archive's password does not open the second", QStringLiteral("secret"), QStringLiteral("other"),
         {QStringLiteral("secret"), QStringLiteral("never asked")}, 1, true, false,
         texts::ExtractionSummary(1, 2, 1, false)},
        {"the password is declined", QStringLiteral("secret"), QStringLiteral("secret"), {}, 2, false, false,
         texts::ExtractionFailed()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EncryptedPair archives(c.zipPassword, c.sevenZipPassword);
        ASSERT_FALSE(HasFailure());
        TestEnv t;
        InstallRealModules(t);
        ASSERT_FALSE(HasFailure());
        t.hostUi.passwords = c.typed;

        ExtractDroppedArchives(t.env, {archives.zip, archives.sevenZip}, {}, DropAction::Automatic);

        EXPECT_EQ(t.hostUi.passwordRequests.size(), c.dialogs)
            << t.hostUi.passwordRequests.join(QLatin1Char('\n')).toStdString();
        // The first dialog names the ZIP archive and the encrypted entry met first.
        ASSERT_FALSE(t.hostUi.passwordRequests.isEmpty());
        const QString entry = t.hostUi.passwordRequests.first().section(QLatin1Char('"'), 3, 3);
        EXPECT_TRUE(QStringList({QStringLiteral("readme.txt"), QStringLiteral("report.bin"),
                                 QStringLiteral("notes/todo.txt")})
                        .contains(entry))
            << entry.toStdString();
        EXPECT_EQ(t.hostUi.passwordRequests.first(),
                  texts::kTitleExtract + QLatin1Char('|') + texts::PasswordRequest(QStringLiteral("docs.zip"), entry));
        if (c.dialogs > 1) {
            EXPECT_TRUE(t.hostUi.passwordRequests.value(1).contains(
                QStringLiteral("\"photos.7z\" はﾊﾟｽﾜｰﾄﾞで保護されています。")));
        }
        // The password stays for the batch only when it was right.
        EXPECT_EQ(t.state.batchPassword.given, c.sevenZipExtracted);

        const QString desktop = t.folders.paths.value(SpecialFolder::Desktop);
        const QMap<QString, QByteArray> zipOut = FilesBelow(desktop + QStringLiteral("/docs"));
        const QMap<QString, QByteArray> sevenZipOut = FilesBelow(desktop + QStringLiteral("/photos"));
        if (c.zipExtracted) {
            EXPECT_EQ(zipOut, FilesBelow(archives.tree.path(QStringLiteral("docs"))));
        } else {
            EXPECT_TRUE(zipOut.isEmpty()) << zipOut.keys().join(QLatin1Char(' ')).toStdString();
        }
        if (c.sevenZipExtracted) {
            EXPECT_EQ(sevenZipOut, FilesBelow(archives.tree.path(QStringLiteral("photos"))));
        } else {
            EXPECT_TRUE(sevenZipOut.isEmpty()) << sevenZipOut.keys().join(QLatin1Char(' ')).toStdString();
        }
        // Nothing else was written: no temporary files, nothing outside the
        // archives' folders; a folder made for an archive that failed is gone
        // with the empty folders the module made in it.
        for (const QString &entry : DesktopEntries(t)) {
            EXPECT_TRUE(entry.startsWith(QStringLiteral("docs")) || entry.startsWith(QStringLiteral("photos")))
                << entry.toStdString();
            EXPECT_FALSE(QFileInfo(entry).fileName().startsWith(QLatin1Char('.'))) << entry.toStdString();
        }
        if (!c.sevenZipExtracted) {
            EXPECT_FALSE(QFileInfo::exists(desktop + QStringLiteral("/photos")));
        }
        if (!c.zipExtracted) {
            EXPECT_FALSE(QFileInfo::exists(desktop + QStringLiteral("/docs")));
        }

        if (c.summary.isEmpty()) {
            EXPECT_TRUE(t.prompts.shown.isEmpty());
        } else {
            ASSERT_EQ(t.prompts.shown.size(), 1);
            EXPECT_EQ(t.prompts.shown[0].title, QStringLiteral("Zelkobar - 解凍状況"));
            EXPECT_EQ(t.prompts.shown[0].text, c.summary);
        }
    }
}

TEST(PasswordAndCancel, StopButtonCancelsALongExtraction)
{
    TempTree tree;
    const qint64 fileSize = 4 * kMiB;
    for (int i = 1; i <= 3; ++i)
        tree.file(QStringLiteral("big/data%1.bin").arg(i), RandomBytes(fileSize, 10 + i));
    const QString zip = tree.path(QStringLiteral("big.zip"));
    Tool(tree.path(QStringLiteral("big")), QStringLiteral("zip"),
         {QStringLiteral("-q"), QStringLiteral("-1"), zip, QStringLiteral("data1.bin"), QStringLiteral("data2.bin"),
          QStringLiteral("data3.bin")});
    ASSERT_FALSE(HasFailure());

    struct Case {
        const char *name;
        int stopAtReport;
        QString stoppedIn;     // the entry the stop came in
        QStringList complete;  // entries extracted before it
    };
    // The module reports each entry's start and then every MiB.
    const Case cases[] = {
        {"in the first entry", 2, QStringLiteral("data1.bin"), {}},
        {"in the second entry", 7, QStringLiteral("data2.bin"), {QStringLiteral("data1.bin")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv t;
        InstallRealModules(t);
        ASSERT_FALSE(HasFailure());
        t.clock.step = 1000;  // every reading is a second later: the window is up at once
        t.hostUi.stopAtReport = c.stopAtReport;
        const QString out = t.folder(QStringLiteral("out"));
        ASSERT_TRUE(QDir().mkpath(out));

        const QString key = QuickArchiveType(t.archivers, zip);
        ASSERT_FALSE(key.isEmpty());
        EXPECT_EQ(ExtractArchiveToFolder(t.env, key, zip, out, nullptr), ARCHIVER_ERROR_USER_CANCEL);

        ASSERT_EQ(t.hostUi.reports.size(), c.stopAtReport);
        const ProgressReport &last = t.hostUi.reports.last();
        EXPECT_EQ(last.entry, c.stoppedIn);
        EXPECT_EQ(last.archive, QStringLiteral("big.zip"));
        EXPECT_EQ(last.title, texts::kTitleExtract);
        EXPECT_EQ(last.total, quint64(3 * fileSize));
        EXPECT_GT(last.done, quint64(c.complete.size() * fileSize));  // within the entry, not at its start
        EXPECT_EQ(t.hostUi.hidden, 1);

        // The entries done before the stop are whole; nothing else is there,
        // neither under its own name nor under a temporary one.
        QMap<QString, QByteArray> expected;
        for (const QString &name : c.complete)
            expected.insert(name, FilesBelow(tree.path(QStringLiteral("big"))).value(name));
        EXPECT_EQ(FilesBelow(out), expected);
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList(c.complete));
    }
}

TEST(PasswordAndCancel, TheStopButtonStopsTheWholeDropAndLeavesNoFolder)
{
    TempTree tree;
    tree.file(QStringLiteral("big/data.bin"), RandomBytes(6 * kMiB, 7));
    const QString zip = tree.path(QStringLiteral("big.zip"));
    Tool(tree.path(QStringLiteral("big")), QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-1"), zip,
                                                                    QStringLiteral("data.bin")});
    ASSERT_FALSE(HasFailure());
    TestEnv t;
    InstallRealModules(t);
    ASSERT_FALSE(HasFailure());
    t.clock.step = 1000;
    t.hostUi.stopAtReport = 2;

    // One archive: stopped quietly, no summary.
    ExtractDroppedArchives(t.env, {zip}, {}, DropAction::Automatic);
    EXPECT_EQ(t.hostUi.reports.size(), 2);
    EXPECT_EQ(t.hostUi.hidden, 1);
    EXPECT_EQ(DesktopEntries(t), QStringList());  // the folder made for it is gone again
    EXPECT_TRUE(t.prompts.shown.isEmpty());

    // Two: the second is not started, and the summary says the drop was cancelled.
    const QString copy = tree.path(QStringLiteral("copy.zip"));
    ASSERT_TRUE(QFile::copy(zip, copy));
    t.hostUi.reports.clear();
    ExtractDroppedArchives(t.env, {zip, copy}, {}, DropAction::Automatic);
    EXPECT_EQ(t.hostUi.reports.size(), 2);
    EXPECT_EQ(DesktopEntries(t), QStringList());
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].title, texts::kTitleExtractStatus);
    EXPECT_EQ(t.prompts.shown[0].text, texts::ExtractionCancelled());
}

}  // namespace
}  // namespace zb
