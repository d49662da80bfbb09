#pragma once
// Extraction of dropped archives, one after another, without a window: one
// destination for the batch, a folder per archive, the reports of files that
// are no archives or whose module is missing, and one summary at the end when
// anything failed.

#include "core/ArchiveKinds.h"
#include "core/Startup.h"

#include <QString>
#include <QStringList>

namespace zb {

struct Env;

// Extracts the dropped paths. mode ExtractOnly: typeKeys holds the quick
// type key of each path; Automatic: the keys are detected here.
void ExtractDroppedArchives(Env &env, const QStringList &paths, const QStringList &typeKeys,
                            DropAction mode);

// Answers of the go-on question.
enum class BatchAnswer { Unasked = 0, GoOn = 6, GoOnSilently = 7, Stop = 2 };

// Shows message for item index of the list (0-based, lastIndex the last):
// the last item only informs; the others ask whether to go on.
BatchAnswer AskContinueAfterFailure(Env &env, const QString &message, int index, int lastIndex);

// Reports a file of family's extension that no module recognised: asks
// whether to go on when the family's modules are there, otherwise says which
// module is missing (once per batch). Returns whether the family is to be
// reported again; *answer takes the user's answer.
bool ReportUndetectedArchive(Env &env, ArchiveFamily family, const QString &fileName, int index,
                             int lastIndex, BatchAnswer *answer);

// The summary of a batch; empty when there is nothing to say.
QString ExtractionSummaryText(int total, int failures, BatchAnswer answer, DropAction mode);

}  // namespace zb
