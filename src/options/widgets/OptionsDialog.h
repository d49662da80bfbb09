#pragma once
// frmAbout, "Zelkobar - ｵﾌﾟｼｮﾝ設定": where archives are extracted and made,
// the format of new archives, the start folder, the confirmations, the
// shortcuts and what a drop on them does, and the version list of the
// archiver modules. Written on OK only (and the two destinations on the
// very first Cancel).

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace zb {

struct Env;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // showText shows the manual in the program's text viewer.
    frmAbout(Env &env, const QString &programPath, std::function<void(const QString &)> showText, QWidget *owner);

    void cmdOk_Click();
    void cmdCancel_Click();

private:
    void Form_Load();
    void ShowTabPage();
    void folderOptionClicked(QButtonGroup *group, int customId, QLineEdit *field, QPushButton *button);
    void chooseFolder(QLineEdit *field, const QString &prompt);
    void openManual();
    QString savedFolder(const QLineEdit *field) const;

    Env &env_;
    QString program_;
    std::function<void(const QString &)> showText_;
    QString driveRoot_;
    QTabWidget *SSTab1;
    QButtonGroup *Option1, *Option2, *Option3, *optArcType, *optDropAction;
    QLineEdit *Text1, *Text2, *Text3;
    QPushButton *CmdDir1, *CmdDir2, *CmdDir3, *CmdShortcut, *cmdDetails, *cmdOk, *cmdCancel;
    QCheckBox *ChkExtSet, *ChkMkFolder, *ChkArcNameFolder, *ChkMkFolderCheck, *ChkArcSet, *Check2, *Check3;
    QCheckBox *Check4, *Check5, *Check6, *Check7, *Check8;
    QList<QPushButton *> associations_;  // in the order of AssociationGroups()
    QListWidget *lstDllVer;
};

}  // namespace zb
