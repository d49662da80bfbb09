#pragma once
// Drives the recording module (RecordingModule.cpp) from a test: installs
// copies of it under roster names, writes its script, and reads its log.
//
// Host callbacks: callback() scripts a callback that a main entry makes while
// it runs, e.g.
//   recorder.callback("UnZip", "progress", {"a.txt", "100", "400"});
//   recorder.callback("UnZip", "password", {"/x/a.zip", "a.txt"});        // 256-byte buffer
//   recorder.callback("UnZip", "password", {"/x/a.zip", "a.txt", "8"});   // 8-byte buffer
//   recorder.callback("UnZip", "overwrite", {"/x/out/a.txt"});
// Each one made shows up in calls() as a call "callback" with the fields
// function, kind, its arguments, owner and answer (password: password too).

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zb::test {

struct RecordedCall {
    QString function;
    QMap<QString, QString> fields;  // key=value fields of the log line, unescaped
    QStringList responseFiles;      // text of each "@file" of a main-entry call
    QString field(const QString &key) const { return fields.value(key); }
};

class Recorder {
public:
    // Points the recording module at a fresh log and script (environment
    // variables of this process); the destructor clears them.
    Recorder();
    ~Recorder();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;

    // Copies the recording module into folder under fileName (e.g. "unlha32.dll").
    static void Install(const QString &folder, const QString &fileName);

    // The answer of function (e.g. "TarGetArchiveType") when one of its text
    // arguments contains text (or always, when text is empty). Later lines win.
    void result(const QString &function, long long value, const QString &text = {});
    // An entry that prefix's OpenArchive lists for archives whose path contains archiveText.
    void entry(const QString &prefix, const QString &archiveText, const QString &name,
               quint32 original, quint32 compressed, quint16 date = 0, quint16 time = 0,
               const QString &attribute = {}, const QString &mode = {});

    // A host callback that the main entry function makes, after the ones
    // scripted before it: kind "progress" (entry, done, total), "password"
    // (archive, entry[, buffer size]) or "overwrite" (path).
    void callback(const QString &function, const QString &kind, const QStringList &args);
    // Whether function's main entry, answering 0, makes (touches) the archive
    // its command line names first, as an archive-making module does.
    void create(const QString &function, bool makes = true, const QString &path = {});

    // Every call but the registration of host callbacks, in order.
    QList<RecordedCall> calls() const;
    // The calls of one function (host registration included).
    QList<RecordedCall> calls(const QString &function) const;
    // The function names of every call, in order.
    QStringList functions() const;
    void clearLog();

    QString logPath() const { return dir_.filePath(QStringLiteral("calls.log")); }
    QString scriptPath() const { return dir_.filePath(QStringLiteral("script.txt")); }

private:
    QList<RecordedCall> allCalls() const;
    void appendScript(const QStringList &fields);
    QTemporaryDir dir_;
};

}  // namespace zb::test
