/*
 * Writes the script lines that the recording module reads at every call, and parses the log it
 * appends to. The constructor exports environment variables naming files in this object's
 * temporary folder, so any module call made while the Recorder lives writes there. The destructor
 * unsets them. The log is reread at each query.
 */
#include "Recorder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zb::test {

namespace {

// Undoes the module's escaping. \t, \r and \n become control characters, and any other escaped
// character stands for itself, so "\\" gives one backslash. A lone trailing backslash is kept.
QString Unescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const QChar next = text[++i];
        if (next == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (next == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else
            out += next;
    }
    return out;
}

}  // namespace

Recorder::Recorder()
{
    // encodeName turns the path into the local 8-bit form that environment variables carry.
    qputenv("ZB_RECORDER_LOG", QFile::encodeName(logPath()));
    qputenv("ZB_RECORDER_SCRIPT", QFile::encodeName(scriptPath()));
}

Recorder::~Recorder()
{
    qunsetenv("ZB_RECORDER_LOG");
    qunsetenv("ZB_RECORDER_SCRIPT");
}

void Recorder::Install(const QString &folder, const QString &fileName)
{
    const QString target = folder + QLatin1Char('/') + fileName;
    // QFile::copy will not overwrite an existing file, so any old copy is removed first.
    QFile::remove(target);
    // ASSERT_TRUE ends this void function at once and fails the test when the copy fails.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELKOBAR_RECORDING_MODULE), target))
        << "cannot copy the recording module to " << target.toStdString();
}

void Recorder::appendScript(const QStringList &fields)
{
    QFile file(scriptPath());
    // Append mode creates the script on first use; earlier lines stay and later ones are added
    // after them.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write((fields.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
}

void Recorder::result(const QString &function, long long value, const QString &text)
{
    appendScript({QStringLiteral("result"), function, QString::number(value), text});
}

void Recorder::entry(const QString &prefix, const QString &archiveText, const QString &name,
                     quint32 original, quint32 compressed, quint16 date, quint16 time,
                     const QString &attribute, const QString &mode)
{
    // The trailing empty field makes eleven fields, the least that the module's Open accepts for
    // an entry line.
    appendScript({QStringLiteral("entry"), prefix, archiveText, name, QString::number(original),
                  QString::number(compressed), QString::number(date), QString::number(time),
                  attribute, mode, QString()});
}

void Recorder::callback(const QString &function, const QString &kind, const QStringList &args)
{
    appendScript(QStringList{QStringLiteral("callback"), function, kind} + args);
}

QList<RecordedCall> Recorder::calls() const
{
    // Registering the host callbacks is bookkeeping of every load, not work
    // the program asked for: only calls(name) shows it.
    QList<RecordedCall> work;
    for (const RecordedCall &call : allCalls()) {
        // The suffix test catches SetHostCallbacks for every prefix.
        if (!call.function.endsWith(QLatin1String("SetHostCallbacks")))
            work.append(call);
    }
    return work;
}

QList<RecordedCall> Recorder::allCalls() const
{
    QList<RecordedCall> calls;
    QFile file(logPath());
    // A log that was never written or was cleared gives no calls.
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        RecordedCall call;
        call.function = parts.value(0);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            // A field without '=' gives indexOf -1; left(-1) and mid(0) both return the whole
            // field, used as key and value.
            const qsizetype equals = parts[i].indexOf(QLatin1Char('='));
            const QString key = parts[i].left(equals);
            const QString value = Unescape(parts[i].mid(equals + 1));
            // "rsp" fields can repeat, so they are kept as a list in command-line order. A
            // repeated key of any other name replaces its earlier value.
            if (key == QLatin1String("rsp"))
                call.responseFiles.append(value);
            else
                call.fields.insert(key, value);
        }
        calls.append(call);
    }
    return calls;
}

QList<RecordedCall> Recorder::calls(const QString &function) const
{
    QList<RecordedCall> matching;
    for (const RecordedCall &call : allCalls()) {
        if (call.function == function)
            matching.append(call);
    }
    return matching;
}

QStringList Recorder::functions() const
{
    QStringList names;
    // This uses calls(), so host-callback registrations are left out.
    for (const RecordedCall &call : calls())
        names.append(call.function);
    return names;
}

void Recorder::create(const QString &function, bool makes, const QString &path)
{
    // The module checks for exactly "1"; any other text means nothing is made.
    appendScript({QStringLiteral("create"), function, makes ? QStringLiteral("1") : QStringLiteral("0"), path});
}

void Recorder::clearLog()
{
    // The module opens the log in append mode, so its next call creates the file again.
    QFile::remove(logPath());
}

}  // namespace zb::test
