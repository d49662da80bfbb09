#pragma once
// The controls the program's dialogs are built of, named as their code
// calls them: a group of option buttons "name(0)", "name(1)", ... whose ids
// are their numbers, and a named check box.

#include <QAbstractButton>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QStringList>

namespace zb {

inline QButtonGroup *OptionGroup(QWidget *parent, QBoxLayout *into, const QString &name, const QStringList &captions)
{
    auto *group = new QButtonGroup(parent);
    group->setObjectName(name);
    for (qsizetype i = 0; i < captions.size(); ++i) {
        auto *button = new QRadioButton(captions[i], parent);
        button->setObjectName(name + QStringLiteral("(%1)").arg(i));
        group->addButton(button, static_cast<int>(i));
        into->addWidget(button);
    }
    return group;
}

inline QCheckBox *CheckBox(QWidget *parent, QBoxLayout *into, const QString &name, const QString &caption)
{
    auto *box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    into->addWidget(box);
    return box;
}

// Checks the option of a group whose number is id; a number no option has
// leaves the group as it is.
inline void SelectOption(QButtonGroup *group, int id)
{
    if (QAbstractButton *button = group->button(id))
        button->setChecked(true);
}

}  // namespace zb
