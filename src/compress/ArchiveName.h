#pragma once
// The name typed into the name dialog: the characters refused while typing,
// the clean-up done on OK, and the dialog's texts.

#include "platform/NameDialog.h"

#include <QChar>
#include <QString>

namespace zb {

// The characters refused as they are typed: \ / : , ; * ? " < > |
bool IsRefusedNameCharacter(QChar c);

// The name as OK takes it, or an empty name with the complaint to show.
struct EnteredName {
    QString name;       // the cleaned name; empty when it cannot be used
    QString complaint;  // set exactly when name is empty
};

// Trims the blanks at both ends (spaces only), then drops one leading dot and
// every trailing dot, each followed by another trim. A name that is empty to
// begin with, that starts with two dots or that is nothing but dots and blanks
// cannot be used.
EnteredName CleanEnteredName(const QString &text, NameDialogMode mode);

namespace texts {

// The dialog's caption: Zelkobar - 書庫名指定 / Zelkobar - ﾌｫﾙﾀﾞ名指定
QString NameDialogTitle(NameDialogMode mode);
// 作成する書庫の名前を指定して下さい。 / 作成するﾌｫﾙﾀﾞの名前を指定して下さい。
QString NameDialogLabel(NameDialogMode mode);
// The title of the box that refuses a typed character: Zelkobar - 書庫名 / Zelkobar - ﾌｫﾙﾀﾞ名
QString NameRefusalTitle(NameDialogMode mode);
// 書庫名に \ / : , ; * ? " < > | の文字は使用できません。 (ﾌｫﾙﾀﾞ名に ... in folder mode)
QString RefusedNameCharacters(NameDialogMode mode);
// 書庫名が指定されていません。 / ﾌｫﾙﾀﾞ名が指定されていません。
QString NameNotGiven(NameDialogMode mode);
// 指定した名前は、使用できません。
QString NameUnusable();

}  // namespace texts

}  // namespace zb
