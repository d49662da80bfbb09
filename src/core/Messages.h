#pragma once
// Message boxes: the plain information box and the box whose standard buttons
// carry the program's own captions, with the standard return values.

#include "platform/Prompts.h"

#include <QString>

namespace zb {

// Button sets and the standard results.
enum ButtonSet : int { OkOnly = 0, OkCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4, RetryCancel = 5 };
enum MessageResult : int { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };

// Style values used with the boxes (sums of the flags below).
constexpr int kStyleIconError = 0x10;
constexpr int kStyleIconQuestion = 0x20;
constexpr int kStyleIconWarning = 0x30;
constexpr int kStyleIconInformation = 0x40;
constexpr int kStyleDefaultSecond = 0x100;
constexpr int kStyleDefaultThird = 0x200;
constexpr int kStyleForeground = 0x10000;
constexpr int kStyleInfoForeground = 65600;  // information, foreground

// The box that a button set, style and captions describe. Captions apply in
// button order; an empty caption keeps the standard text. Set 0 takes one
// caption, sets 2 and 3 three, the others two.
MessagePrompt BuildMessagePrompt(const QString &text, const QString &title, WindowHandle owner,
                                 int buttonSet, int style, const QString &caption1 = {},
                                 const QString &caption2 = {}, const QString &caption3 = {});

// OK, information icon, brought to the front.
void ShowInfoMessage(Prompts &prompts, const QString &text, const QString &title);

// The standard result of the button pressed; 0 without showing anything for set 0.
qint16 ShowButtonMessage(Prompts &prompts, const QString &text, const QString &title,
                         WindowHandle owner, int buttonSet, int style, const QString &caption1 = {},
                         const QString &caption2 = {}, const QString &caption3 = {});

// "Zelkobar.txt" が見あたりません。 titled "Zelkobar - 使用説明".
void ShowManualMissing(Prompts &prompts);
// The options dialog could not write the program's file class.
void ShowSettingsSaveError(Prompts &prompts, WindowHandle owner);

// OK, warning icon, brought to the front: an unexpected failure's description.
void ShowWarningMessage(Prompts &prompts, const QString &text, const QString &title);

// "<path>" が見あたりません。 ...
void ShowFileMissingMessage(Prompts &prompts, const QString &path, const QString &title);

// "<name>" を開けません。 and why, titled "Zelkobar".
void ShowCannotOpenMessage(Prompts &prompts, int extractLibraryCount, const QString &fileName,
                           bool notAnArchive);

}  // namespace zb
