#pragma once
// frmCompOpt, "圧縮詳細設定": the level of each format family, the CAB
// method, the 7Z switches, the multi-volume size, the password archive's
// format and two storing rules. Read from the settings when it opens,
// written back on OK only.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QSlider;

namespace zb {

class SettingsBackend;

class frmCompOpt : public QDialog {
    Q_OBJECT
public:
    frmCompOpt(SettingsBackend &settings, QWidget *owner);

    // Writes every setting the dialog shows and closes it.
    void cmdOkCompOpt_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Form_Load();
    void optCabType_Click();
    void optVolumeSize_Click();
    void optPassWord_Click();

    SettingsBackend &settings_;
    QSlider *sliLzh, *sliZip, *sliTar, *sliBga, *sliCab, *sli7z;
    QButtonGroup *optCabType, *optVolumeSize, *optPassWord;
    QCheckBox *chkSolid, *chkHeader, *chkSfxPassWord, *chkPassWord, *chkAddNewFile, *chkAddSysFile;
    QLineEdit *txtVolumeSize;
    QList<QWidget *> cabLabels_;
};

}  // namespace zb
