// Deleting and renaming with the real modules: archives made by our own
// modules, changed through the window's operations, then listed and
// extracted by the reference tools.

#include "edit/EntryDeletion.h"
#include "edit/Renaming.h"

#include "FakePlatform.h"
#include "QtPrinters.h"
#include "TempTree.h"
#include "compress/CompressionCommands.h"
#include "core/FolderHelpers.h"
#include "core/LibraryDetection.h"
#include "core/TextEncoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zb {
namespace {

using test::TempTree;
using test::TestEnv;

// What a reference tool writes on its standard output; empty after a failure.
QByteArray RunTool(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// Every file below a folder: its path (names read as Japanese text, whatever
// their encoding) and its bytes.
QMap<QString, QByteArray> FilesBelow(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const std::filesystem::path root(folder.toStdString());
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        std::ifstream in(entry.path(), std::ios::binary);
        files.insert(DecodeJapaneseText(QByteArray::fromStdString(relative)).text,
                     QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {})));
    }
    return files;
}

class EditReal : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.folders.program = QStringLiteral(ZB_MODULE_DIR);
        DetectArchiverLibraries(t.archivers, t.folders);
        ASSERT_TRUE(t.archivers.availability.HasUnlha32);
    }
    // An archive of every file below in/, made by our module for the format.
    QString make(const QString &name, CreationFormatIndex format)
    {
        const QString folder = tree.folder(QStringLiteral("made"));
        const int32_t result = RunCompression(t.env, folder, name, tree.path(QStringLiteral("in")),
                                              EntryListText({QStringLiteral("*")}).value(), format,
                                              CompressionKind::Normal, nullptr, 1, 1, ExistingArchiveDecision::None,
                                              QStringLiteral("Zelkobar"), false);
        EXPECT_EQ(result, 0);
        const QString path = JoinPath(folder, name);
        // Made a while ago, so that any change shows in its time.
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        return path;
    }
    // The whole content expected after the changes, by path.
    QMap<QString, QByteArray> expected(const QMap<QString, QString> &renamed, const QStringList &deleted) const
    {
        QMap<QString, QByteArray> out;
        for (auto it = contents.begin(); it != contents.end(); ++it) {
            if (!deleted.contains(it.key()))
                out.insert(renamed.value(it.key(), it.key()), it.value());
        }
        return out;
    }

    TestEnv t;
    TempTree tree;
    EditContext context;
    QMap<QString, QByteArray> contents;
};

TEST_F(EditReal, AnLzhWithJapaneseNamesLosesOneEntryAndRenamesAnother)
{
    contents = {{QStringLiteral("資料/報告書.txt"), "報告の本文\r\n"},
                {QStringLiteral("資料/削除する.txt"), "消える\r\n"},
                {QStringLiteral("メモ.txt"), "覚え書き"},
                {QStringLiteral("残る/表.csv"), QByteArray(70000, 'x') + "end"}};
    for (auto it = contents.begin(); it != contents.end(); ++it)
        tree.file(QStringLiteral("in/") + it.key(), it.value());
    const QString lzh = make(QStringLiteral("日本語.lzh"), CreationFormatIndex::Lzh);
    const OpenArchive archive{lzh, QStringLiteral("LZH"), QStringLiteral("日本語.lzh")};

    // One file of a folder, asked about and deleted by the module.
    EXPECT_EQ(DeleteSelectedEntries(t.env, context, archive, 2, 6, {{QStringLiteral("資料/"), QStringLiteral("削除する.txt"), false}},
                                    true),
              DeleteOutcome::EntriesDeleted);
    ASSERT_EQ(t.prompts.shown.size(), 1);
    EXPECT_EQ(t.prompts.shown[0].text, QStringLiteral("\"削除する.txt\" を書庫から削除します。\r\n よろしいですか？"));

    // One entry renamed, with its extension changed.
    RenameState rename;
    const LabelEditEnd end = AfterEntryLabelEdit(t.env, context, archive, rename, QStringLiteral("覚書.md"), 0,
                                                 {QString(), QStringLiteral("メモ.txt"), false},
                                                 {QStringLiteral("資料/報告書.txt"), QStringLiteral("残る/表.csv")});
    EXPECT_TRUE(end.stands);
    EXPECT_EQ(end.action, rename_action::EntryRelist);

    // lhasa lists what is left (its listing shows the CP932 names as "?":
    // the two folders and three files), and extracts it byte for byte under
    // the names expected.
    const QString listing = QString::fromUtf8(RunTool(QStringLiteral("lhasa"), {QStringLiteral("l"), lzh}));
    EXPECT_TRUE(listing.contains(QRegularExpression(QStringLiteral("Total +5 files")))) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("\n-rw")), 3) << listing.toStdString();
    const QString out = tree.folder(QStringLiteral("lhasa"));
    RunTool(QStringLiteral("lhasa"), {QStringLiteral("xq"), lzh}, out);
    EXPECT_EQ(FilesBelow(out), expected({{QStringLiteral("メモ.txt"), QStringLiteral("覚書.md")}},
                                        {QStringLiteral("資料/削除する.txt")}));
    // Names that are not UTF-8 are beyond the temporary folder's own clean-up.
    std::filesystem::remove_all(out.toStdString());
}

TEST_F(EditReal, ZipAnd7zEntriesDeletedAsTheReferenceToolsSee)
{
    contents = {{QStringLiteral("docs/a.txt"), "first"},
                {QStringLiteral("docs/sub/b.txt"), "second"},
                {QStringLiteral("keep/c.txt"), "third"},
                {QStringLiteral("d[1].txt"), "fourth"}};
    for (auto it = contents.begin(); it != contents.end(); ++it)
        tree.file(QStringLiteral("in/") + it.key(), it.value());

    struct Format {
        CreationFormatIndex format;
        const char *name;
        const char *typeKey;
        QStringList extract;
    };
    const Format formats[] = {
        {CreationFormatIndex::Zip, "w.zip", "ZIP", {QStringLiteral("unzip"), QStringLiteral("-q")}},
        {CreationFormatIndex::SevenZip, "w.7z", "7-ZIP", {QStringLiteral("7zz"), QStringLiteral("x"), QStringLiteral("-bd")}},
    };
    for (const Format &f : formats) {
        SCOPED_TRACE(f.name);
        const QString path = make(QString::fromLatin1(f.name), f.format);
        const QByteArray before = [&] { QFile file(path); file.open(QIODevice::ReadOnly); return file.readAll(); }();
        // A folder and a file whose name holds a bracket.
        const OpenArchive archive{path, QString::fromLatin1(f.typeKey), QString::fromLatin1(f.name)};
        EXPECT_EQ(DeleteSelectedEntries(t.env, context, archive, 1, 9,
                                        {{QString(), QStringLiteral("docs"), true}, {QString(), QStringLiteral("d[1].txt"), false}},
                                        true),
                  DeleteOutcome::EntriesDeleted)
            << t.prompts.shown.last().text.toStdString();
        const QString out = tree.folder(QStringLiteral("out-") + QString::fromLatin1(f.name));
        RunTool(f.extract[0], f.extract.mid(1) << path, out);
        EXPECT_EQ(FilesBelow(out), expected({}, {QStringLiteral("docs/a.txt"), QStringLiteral("docs/sub/b.txt"),
                                                 QStringLiteral("d[1].txt")}));

        // Nothing of that name is left: the module fails, the file stays as it was.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray after = file.readAll();
        file.close();
        EXPECT_NE(after, before);
        EXPECT_EQ(DeleteSelectedEntries(t.env, context, archive, 1, 9, {{QString(), QStringLiteral("gone.txt"), false}}, true),
                  DeleteOutcome::Nothing);
        EXPECT_EQ(t.prompts.shown.last().text, QStringLiteral("削除できませんでした。"));
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(file.readAll(), after);
    }
}

}  // namespace
}  // namespace zb
