// Dropped files compressed by the program as a user runs it: the real binary
// with the real modules beside it, no display. What it makes, the reference
// tools must extract as the items were.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

bool Tool(const QString &program, const QStringList &arguments, const QString &workingFolder = {})
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForFinished(120000)) {
        process.kill();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// lhasa writes the names an LZH archive stores as they are: CP932, as the
// archives of Windows users hold them. Turns them into the system's UTF-8.
bool NamesFromCp932(const QString &root)
{
    return Tool(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import os,sys\n"
                                "for d,subs,files in os.walk(os.fsencode(sys.argv[1]),topdown=False):\n"
                                "  for n in subs+files:\n"
                                "    u=n.decode('cp932').encode()\n"
                                "    if u!=n: os.rename(os.path.join(d,n),os.path.join(d,u))\n"),
                 root});
}

QMap<QString, QByteArray> Files(const QString &root)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(path), file.readAll());
    }
    return files;
}

class DropCompressionRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char *folder : {"home/Desktop", "config/Orva Software", "work/photos/旅行", "expected/work"})
            QDir(root.path()).mkpath(QString::fromUtf8(folder));
        write(QStringLiteral("work/report.txt"), "報告書\r\n");
        QByteArray photo(150000, '\0');
        QRandomGenerator generator(7);
        for (char &c : photo)
            c = static_cast<char>(generator.bounded(256));
        write(QStringLiteral("work/photos/旅行/海.jpg"), photo);
        write(QStringLiteral("work/photos/list.txt"), QByteArray("一\n二\n").repeated(500));
        write(QStringLiteral("work/left out.txt"), "not dropped");
    }

    QString path(const QString &relative) const { return root.filePath(relative); }

    void write(const QString &relative, const QByteArray &bytes)
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void setting(const QString &lines)
    {
        QFile ini(path(QStringLiteral("config/Orva Software/Zelkobar.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Zelkobar]\n" + lines.toUtf8() + "\n");
    }

    QByteArray run(const QStringList &arguments, int *exitCode)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ZB_RECORDER_LOG", "ZB_RECORDER_SCRIPT"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(ZELKOBAR_PROGRAM), arguments);
        *exitCode = -1;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return process.readAllStandardError();
    }

    QTemporaryDir root;
};

TEST_F(DropCompressionRun, EveryFormatFromAFileAndAFolderAsTheReferenceToolsExtract)
{
    struct Format {
        int arcType;
        const char *extension;
        std::function<bool(const QString &archive, const QString &into)> extract;
    };
    const Format formats[] = {
        {0, "lzh", [](const QString &a, const QString &d) { return Tool(QStringLiteral("lhasa"), {QStringLiteral("xq"), a}, d) && NamesFromCp932(d); }},
        {1, "zip", [](const QString &a, const QString &d) { return Tool(QStringLiteral("unzip"), {QStringLiteral("-q"), a, QStringLiteral("-d"), d}); }},
        {2, "cab", [](const QString &a, const QString &d) { return Tool(QStringLiteral("cabextract"), {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("CP932"), QStringLiteral("-d"), d, a}); }},
        {3, "tar", [](const QString &a, const QString &d) { return Tool(QStringLiteral("tar"), {QStringLiteral("xf"), a, QStringLiteral("-C"), d}); }},
        {4, "tgz", [](const QString &a, const QString &d) { return Tool(QStringLiteral("tar"), {QStringLiteral("xzf"), a, QStringLiteral("-C"), d}); }},
        {5, "tbz", [](const QString &a, const QString &d) { return Tool(QStringLiteral("tar"), {QStringLiteral("xjf"), a, QStringLiteral("-C"), d}); }},
        // No reference tool reads GZA or BZA: the module's own extraction.
        {6, "gza", [](const QString &a, const QString &d) { return Tool(QStringLiteral(ZB_MODULE_CALL), {QStringLiteral(ZB_MODULE_DIR "/bga32.dll"), QStringLiteral("Bga"), QStringLiteral("x -a \"%1\" \"%2/\"").arg(a, d)}); }},
        {7, "bza", [](const QString &a, const QString &d) { return Tool(QStringLiteral(ZB_MODULE_CALL), {QStringLiteral(ZB_MODULE_DIR "/bga32.dll"), QStringLiteral("Bga"), QStringLiteral("x -a \"%1\" \"%2/\"").arg(a, d)}); }},
        {9, "7z", [](const QString &a, const QString &d) { return Tool(QStringLiteral("7zz"), {QStringLiteral("x"), QStringLiteral("-bd"), QStringLiteral("-o") + d, a}); }},
    };
    QMap<QString, QByteArray> expected = Files(path(QStringLiteral("work")));
    expected.remove(QStringLiteral("left out.txt"));
    const QString desktop = path(QStringLiteral("home/Desktop"));
    for (const Format &format : formats) {
        SCOPED_TRACE(format.extension);
        setting(QStringLiteral("ArcType=%1").arg(format.arcType));
        int exitCode = 0;
        const QByteArray err = run({path(QStringLiteral("work/report.txt")), path(QStringLiteral("work/photos"))}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(err.isEmpty()) << err.constData();
        // Named after the items' folder, on the desktop.
        const QString archive = desktop + QStringLiteral("/work.") + QLatin1String(format.extension);
        ASSERT_TRUE(QFile::exists(archive));
        const QString out = path(QStringLiteral("out-")) + QLatin1String(format.extension);
        QDir().mkpath(out);
        ASSERT_TRUE(format.extract(archive, out));
        EXPECT_EQ(Files(out), expected);
        QFile::remove(archive);
    }
}

TEST_F(DropCompressionRun, EachItemIntoAnArchiveOfItsOwn)
{
    int exitCode = 0;
    const QByteArray err = run({QStringLiteral("--each"), path(QStringLiteral("work/report.txt")),
                                path(QStringLiteral("work/photos"))}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(err.isEmpty()) << err.constData();
    const QString desktop = path(QStringLiteral("home/Desktop"));
    EXPECT_EQ(QDir(desktop).entryList(QDir::Files), QStringList({QStringLiteral("photos.lzh"), QStringLiteral("report.lzh")}));
    for (const char *name : {"photos", "report"}) {
        const QString out = path(QStringLiteral("each-")) + QLatin1String(name);
        QDir().mkpath(out);
        ASSERT_TRUE(Tool(QStringLiteral("lhasa"), {QStringLiteral("xq"), desktop + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".lzh")}, out));
        ASSERT_TRUE(NamesFromCp932(out));
    }
    QMap<QString, QByteArray> photos = Files(path(QStringLiteral("work")));
    photos.remove(QStringLiteral("left out.txt"));
    photos.remove(QStringLiteral("report.txt"));
    EXPECT_EQ(Files(path(QStringLiteral("each-photos"))), photos);
    EXPECT_EQ(Files(path(QStringLiteral("each-report"))).keys(), QStringList{QStringLiteral("report.txt")});
}

TEST_F(DropCompressionRun, ASelfExtractingArchiveThatCannotBeMadeLeavesNothingBehind)
{
    // The modules make no Windows self-extractor yet: the conversion fails,
    // is reported, and neither the intermediate archive nor an EXE stays.
    for (const char *arcType : {"0", "9"}) {
        SCOPED_TRACE(arcType);
        setting(QStringLiteral("ArcType=") + QLatin1String(arcType));
        int exitCode = 0;
        const QByteArray err = run({QStringLiteral("--sfx"), path(QStringLiteral("work/report.txt"))}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        EXPECT_TRUE(err.contains(QStringLiteral("作成できませんでした。").toUtf8())) << err.constData();
        EXPECT_EQ(QDir(path(QStringLiteral("home/Desktop"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

TEST_F(DropCompressionRun, ANewArchiveNeverReplacesAFileWithoutAsking)
{
    // Without a display the question answers "作成中止": the old file stays.
    write(QStringLiteral("home/Desktop/report.lzh"), "an old file");
    int exitCode = 0;
    const QByteArray err = run({path(QStringLiteral("work/report.txt"))}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(err.contains(QStringLiteral("上書きしますか？").toUtf8())) << err.constData();
    QFile old(path(QStringLiteral("home/Desktop/report.lzh")));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an old file"));
    EXPECT_EQ(QDir(path(QStringLiteral("home/Desktop"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.lzh")});
}

}  // namespace
