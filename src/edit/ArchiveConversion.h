#pragma once
// The open archive turned into a self-extracting archive (an EXE), or a
// self-extracting archive back into a normal one, written into the folder
// the window shows; the source kept or deleted.

#include "extract/WindowExtraction.h"
#include "platform/Window.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace zb {

struct Env;

// The conversion of an archive type: its mode (a creation format index:
// 0 LZH, 1 ZIP, 2 CAB, 6 GZA, 7 BZA, 8 YZ1) and the title of its messages.
struct ConversionPlan {
    int mode = 0;
    QString title;
};
// Nothing after the refusal was shown.
std::optional<ConversionPlan> PrepareConversion(Env &env, const QString &typeKey, bool toSfx);

// What a conversion made: the new archive's folder (ending with "/") and
// file name, and whether the source was deleted.
struct ConversionDone {
    QString folder;
    QString name;
    bool sourceDeleted = false;
};

// The whole command: the refusals, the question before deleting the source,
// a file of the destination's name (asked about, set aside, put back when
// the conversion fails), the module call and the outcome. Nothing when the
// archive did not change hands (the user was told why).
std::optional<ConversionDone> ConvertOpenArchive(Env &env, WindowHandle window, const OpenArchive &archive,
                                                 const QString &folder, bool toSfx, bool deleteSource);

// The module call of one conversion, keeping a ZIP source that the module
// changes in place when it is to be kept. The module's result: 0 success,
// 878 not started, 87878788 failed and told; any other failure is told here.
int32_t ConvertArchive(Env &env, WindowHandle window, const QString &source, const QString &folder,
                       const QString &destination, bool deleteSource, bool toSfx, int mode, const QString &title);

}  // namespace zb
