/*
 * Builds the four-tab options dialog, fills it from the settings store and writes it back. The
 * constructor creates every control, connects the signals and then calls Form_Load, which reads
 * each key into the controls. Because the signals are already connected by then, Form_Load also
 * calls the enable-state handlers itself for cases where no signal fires. cmdOk_Click applies the
 * file associations first and writes the keys only when that succeeds. cmdCancel_Click stores just
 * the two destinations, and only when they are still empty.
 */
#include "options/widgets/OptionsDialog.h"

#include "compress/widgets/CompressionOptionsDialog.h"
#include "core/Archivers.h"
#include "core/Env.h"
#include "core/FolderHelpers.h"
#include "core/Messages.h"
#include "core/VersionList.h"
#include "core/Associations.h"
#include "options/SettingKeys.h"
#include "platform/qt/FormControls.h"
#include "options/Settings.h"
#include "options/Shortcuts.h"
#include "platform/qt/WindowHandles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zb {

namespace {

// The box is owned by parent and appended to the given layout; the caller still has to give it an
// inner layout.
QGroupBox *Frame(QWidget *parent, QBoxLayout *into, const QString &name, const QString &caption)
{
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    into->addWidget(frame);
    return frame;
}

// A read-only folder field with its "Dir" button.
QHBoxLayout *FolderRow(QWidget *parent, QLineEdit **field, QPushButton **button, const QString &fieldName,
                       const QString &buttonName, const QString &tip)
{
    // Both widgets are owned by parent and returned through the out-pointers so the caller can
    // keep them as members. The row itself has no parent until the caller adds it to a layout.
    auto *row = new QHBoxLayout;
    *field = new QLineEdit(parent);
    (*field)->setObjectName(fieldName);
    (*field)->setReadOnly(true);
    *button = new QPushButton(QStringLiteral("Dir"), parent);
    (*button)->setObjectName(buttonName);
    (*button)->setToolTip(tip);
    row->addWidget(*field);
    row->addWidget(*button);
    return row;
}

}  // namespace

frmAbout::frmAbout(Env &env, const QString &programPath, std::function<void(const QString &)> showText, QWidget *owner)
    : QDialog(owner), env_(env), program_(programPath), showText_(std::move(showText))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("Zelkobar - ｵﾌﾟｼｮﾝ設定"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));

    // 解凍設定
    auto *extract = new QWidget;
    auto *extractLayout = new QVBoxLayout(extract);
    QGroupBox *frame1 = Frame(extract, extractLayout, QStringLiteral("Frame1"), QStringLiteral("書庫解凍先"));
    auto *f1 = new QVBoxLayout(frame1);
    // Form_Load selects id ExtOpt − 1 in this group. folderOptionClicked treats id 2, the third
    // caption, as the custom-folder choice that enables Text1 and CmdDir1.
    Option1 = OptionGroup(frame1, f1, QStringLiteral("Option1"),
                      {QStringLiteral("デスクトップに解凍する"), QStringLiteral("書庫と同じ場所に解凍する"), QStringLiteral("任意に設定")});
    f1->addLayout(FolderRow(frame1, &Text1, &CmdDir1, QStringLiteral("Text1"), QStringLiteral("CmdDir1"),
                            QStringLiteral("解凍先選択ﾀﾞｲｱﾛｸﾞを開く")));
    ChkExtSet = CheckBox(frame1, f1, QStringLiteral("ChkExtSet"), QStringLiteral("解凍時に指定する"));
    ChkMkFolder = CheckBox(extract, extractLayout, QStringLiteral("ChkMkFolder"), QStringLiteral("フォルダを作って、そこに解凍する"));
    ChkArcNameFolder = CheckBox(extract, extractLayout, QStringLiteral("ChkArcNameFolder"), QStringLiteral("書庫と同じ名前で作成する"));
    ChkMkFolderCheck = CheckBox(extract, extractLayout, QStringLiteral("ChkMkFolderCheck"), QStringLiteral("フォルダの作成を自動判別する"));
    QGroupBox *connectFrame = Frame(extract, extractLayout, QStringLiteral("fraConnect"), QStringLiteral("関連付け"));
    auto *connectRow = new QHBoxLayout(connectFrame);
    // kinds, tips and AssociationGroups() are parallel by index. Button i takes its object name
    // from group i, and Form_Load and cmdOk_Click address associations_ by the same index, so
    // reordering one list means reordering all three.
    const QStringList kinds{QStringLiteral("LZH"), QStringLiteral("ZIP"), QStringLiteral("CAB"), QStringLiteral("TAR"),
                            QStringLiteral("BGA"), QStringLiteral("RAR"), QStringLiteral("YZ1"), QStringLiteral("7Z")};
    const QStringList tips{QStringLiteral("LZH"), QStringLiteral("ZIP"), QStringLiteral("CAB"),
                           QStringLiteral("TAR,TGZ,TBZ,TAZ,GZ,BZ2,Z"), QStringLiteral("GZA,BZA"), QStringLiteral("RAR"),
                           QStringLiteral("YZ1"), QStringLiteral("7Z")};
    for (qsizetype i = 0; i < kinds.size(); ++i) {
        // Check boxes drawn as push buttons, in a bold face.
        auto *box = new QPushButton(kinds[i], connectFrame);
        box->setObjectName(QString::fromLatin1(AssociationGroups()[i].box));
        // A checkable push button keeps a pressed state that isChecked reports just like a check
        // box.
        box->setCheckable(true);
        QFont bold = box->font();
        bold.setBold(true);
        box->setFont(bold);
        box->setToolTip(tips[i] + QStringLiteral("形式を「Zelkobar」に関連付ける"));
        connectRow->addWidget(box);
        associations_ << box;
    }
    extractLayout->addStretch();
    SSTab1->addTab(extract, QStringLiteral("解凍設定"));

    // 圧縮設定
    auto *compress = new QWidget;
    auto *compressLayout = new QVBoxLayout(compress);
    QGroupBox *frame2 = Frame(compress, compressLayout, QStringLiteral("Frame2"), QStringLiteral("書庫作成先"));
    auto *f2 = new QVBoxLayout(frame2);
    // Same scheme as Option1: ArcOpt 1 to 3 selects ids 0 to 2, and id 2 is the custom folder.
    Option2 = OptionGroup(frame2, f2, QStringLiteral("Option2"),
                      {QStringLiteral("デスクトップに作成する"), QStringLiteral("圧縮するファイルと同じ場所に作成する"), QStringLiteral("任意に設定")});
    f2->addLayout(FolderRow(frame2, &Text2, &CmdDir2, QStringLiteral("Text2"), QStringLiteral("CmdDir2"),
                            QStringLiteral("書庫作成先選択ﾀﾞｲｱﾛｸﾞを開く")));
    ChkArcSet = CheckBox(frame2, f2, QStringLiteral("ChkArcSet"), QStringLiteral("作成時に指定する"));
    QGroupBox *typeFrame = Frame(compress, compressLayout, QStringLiteral("fraArcType"), QStringLiteral("作成書庫形式"));
    auto *types = new QGridLayout(typeFrame);
    optArcType = new QButtonGroup(typeFrame);
    optArcType->setObjectName(QStringLiteral("optArcType"));
    const QStringList formats{QStringLiteral("LZH"), QStringLiteral("ZIP"), QStringLiteral("CAB"), QStringLiteral("TAR"), QStringLiteral("TGZ"),
                              QStringLiteral("TBZ"), QStringLiteral("GZA"), QStringLiteral("BZA"), QStringLiteral("YZ1"), QStringLiteral("7Z")};
    // Button ids are the stored ArcType values 0 to 9, in the order of formats. The grid holds
    // five per row, so 7Z (i = 9) lands at row 1, column 4.
    for (int i = 0; i < formats.size(); ++i) {
        auto *button = new QRadioButton(formats[i], typeFrame);
        button->setObjectName(QStringLiteral("optArcType(%1)").arg(i));
        optArcType->addButton(button, i);
        types->addWidget(button, i / 5, i % 5);
    }
    Check2 = CheckBox(compress, compressLayout, QStringLiteral("Check2"), QStringLiteral("サブフォルダも含めて圧縮する"));
    Check3 = CheckBox(compress, compressLayout, QStringLiteral("Check3"), QStringLiteral("フォルダ名を書庫名として書庫を作成する"));
    cmdDetails = new QPushButton(QStringLiteral("詳細 >>"), compress);
    cmdDetails->setObjectName(QStringLiteral("cmdDetails"));
    compressLayout->addWidget(cmdDetails, 0, Qt::AlignRight);
    compressLayout->addStretch();
    SSTab1->addTab(compress, QStringLiteral("圧縮設定"));

    // その他
    auto *other = new QWidget;
    auto *otherLayout = new QVBoxLayout(other);
    QGroupBox *frame3 = Frame(other, otherLayout, QStringLiteral("Frame3"), QStringLiteral("起動時に開くフォルダ"));
    auto *f3 = new QVBoxLayout(frame3);
    // With only two entries, OpenDirOpt 0 or 1 selects the id directly, and id 1 is the custom
    // folder.
    Option3 = OptionGroup(frame3, f3, QStringLiteral("Option3"), {QStringLiteral("最後に開いていたフォルダ"), QStringLiteral("任意に設定")});
    // The empty tip leaves this Dir button without a tooltip.
    f3->addLayout(FolderRow(frame3, &Text3, &CmdDir3, QStringLiteral("Text3"), QStringLiteral("CmdDir3"), QString()));
    QGroupBox *frame4 = Frame(other, otherLayout, QStringLiteral("Frame4"), QStringLiteral("書庫ｳｨﾝﾄﾞｳへのﾄﾞﾛｯﾌﾟ操作に対する確認"));
    auto *f4 = new QVBoxLayout(frame4);
    Check4 = CheckBox(frame4, f4, QStringLiteral("Check4"), QStringLiteral("追加圧縮の確認ﾀﾞｲｱﾛｸﾞを表示"));
    Check5 = CheckBox(frame4, f4, QStringLiteral("Check5"), QStringLiteral("書庫作成の確認ﾀﾞｲｱﾛｸﾞを表示"));
    Check6 = CheckBox(frame4, f4, QStringLiteral("Check6"), QStringLiteral("自己解凍書庫作成の確認ﾀﾞｲｱﾛｸﾞを表示"));
    QGroupBox *frame5 = Frame(other, otherLayout, QStringLiteral("Frame5"), QStringLiteral("ｼｮｰﾄｶｯﾄ作成"));
    auto *f5 = new QHBoxLayout(frame5);
    Check7 = CheckBox(frame5, f5, QStringLiteral("Check7"), QStringLiteral("Desktop"));
    Check8 = CheckBox(frame5, f5, QStringLiteral("Check8"), QStringLiteral("SendTo"));
    CmdShortcut = new QPushButton(QStringLiteral("Shortcut"), frame5);
    CmdShortcut->setObjectName(QStringLiteral("CmdShortcut"));
    f5->addWidget(CmdShortcut);
    QGroupBox *dropFrame = Frame(other, otherLayout, QStringLiteral("fraDropAction"), QStringLiteral("ｼｮｰﾄｶｯﾄへのﾄﾞﾛｯﾌﾟ時の動作"));
    auto *fd = new QVBoxLayout(dropFrame);
    // DropAct is stored as the id itself, 0 to 2, without the offset the destination options use.
    optDropAction = OptionGroup(dropFrame, fd, QStringLiteral("optDropAction"),
                            {QStringLiteral("自動処理(圧縮・解凍自動判別)"), QStringLiteral("解凍専用"), QStringLiteral("圧縮専用")});
    otherLayout->addStretch();
    SSTab1->addTab(other, QStringLiteral("その他"));

    // ﾊﾞｰｼﾞｮﾝ情報
    auto *version = new QWidget;
    // Autofill is needed for the black Window colour of this page to be painted at all.
    version->setObjectName(QStringLiteral("lblTabVerBack"));
    version->setAutoFillBackground(true);
    QPalette black = version->palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    version->setPalette(black);
    auto *versionLayout = new QVBoxLayout(version);
    // ZELKOBAR_VERSION has to expand to a string literal for QStringLiteral to accept it.
    auto *title = new QLabel(QStringLiteral("Zelkobar Version ") + QStringLiteral(ZELKOBAR_VERSION), version);
    title->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = title->font();
    titleFont.setItalic(true);
    titleFont.setPointSize(titleFont.pointSize() + 6);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: #ffffc0;"));
    versionLayout->addWidget(title);
    auto *notice = new QLabel(QStringLiteral("書庫操作には ArchiverDLLが必要です。 必要とする形式に\r\n"
                                             "対応するDLLを導入して下さい。").replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                              version);
    notice->setObjectName(QStringLiteral("lblVerText"));
    versionLayout->addWidget(notice);
    QGroupBox *dll = Frame(version, versionLayout, QStringLiteral("fraDllVer"), QStringLiteral("ArchiverDLL バージョン"));
    auto *dllLayout = new QVBoxLayout(dll);
    lstDllVer = new QListWidget(dll);
    lstDllVer->setObjectName(QStringLiteral("lstDllVer"));
    // The TypeWriter hint lets Qt pick a fixed-pitch face even when no font is literally named
    // monospace.
    QFont fixed(QStringLiteral("monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    lstDllVer->setFont(fixed);
    lstDllVer->setStyleSheet(QStringLiteral("QListWidget { background: black; color: white; }"));
    dllLayout->addWidget(lstDllVer);
    SSTab1->addTab(version, QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));

    cmdOk = new QPushButton(QStringLiteral("OK"), this);
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // As the default button, OK is what Enter triggers while the dialog has focus.
    cmdOk->setDefault(true);
    cmdOk->setToolTip(QStringLiteral("設定を保存して終了"));
    cmdCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setToolTip(QStringLiteral("変更を保存せずに終了"));
    // This button opens the manual through openManual.
    auto *manual = new QPushButton(QStringLiteral("?"), this);
    manual->setObjectName(QStringLiteral("Image1"));
    manual->setToolTip(QStringLiteral("『Zelkobar』のﾏﾆｭｱﾙを開く"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(manual);
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *all = new QVBoxLayout(this);
    all->addWidget(SSTab1);
    all->addLayout(buttons);

    // Every connection below exists before Form_Load runs, so setting the controls there can
    // already trigger these handlers.
    connect(cmdOk, &QPushButton::clicked, this, [this] { cmdOk_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(manual, &QPushButton::clicked, this, [this] { openManual(); });
    connect(SSTab1, &QTabWidget::currentChanged, this, [this] { ShowTabPage(); });
    // idToggled fires both for the button turned off and for the one turned on. The handler reads
    // checkedId, so it ends in the same state either way.
    connect(Option1, &QButtonGroup::idToggled, this, [this] { folderOptionClicked(Option1, 2, Text1, CmdDir1); });
    connect(Option2, &QButtonGroup::idToggled, this, [this] { folderOptionClicked(Option2, 2, Text2, CmdDir2); });
    connect(Option3, &QButtonGroup::idToggled, this, [this] { folderOptionClicked(Option3, 1, Text3, CmdDir3); });
    connect(CmdDir1, &QPushButton::clicked, this, [this] { chooseFolder(Text1, QStringLiteral("書庫の解凍先を指定して下さい。")); });
    connect(CmdDir2, &QPushButton::clicked, this, [this] { chooseFolder(Text2, QStringLiteral("書庫の作成先を指定して下さい。")); });
    connect(CmdDir3, &QPushButton::clicked, this, [this] { chooseFolder(Text3, QStringLiteral("起動時に開くﾌｫﾙﾀﾞを指定して下さい。")); });
    // The folder-name and auto-detect boxes are usable only while ChkMkFolder is checked.
    connect(ChkMkFolder, &QCheckBox::toggled, this, [this](bool on) {
        ChkArcNameFolder->setEnabled(on);
        ChkMkFolderCheck->setEnabled(on);
    });
    const auto shortcutButton = [this] { CmdShortcut->setEnabled(Check7->isChecked() || Check8->isChecked()); };
    connect(Check7, &QCheckBox::toggled, this, shortcutButton);
    connect(Check8, &QCheckBox::toggled, this, shortcutButton);
    // Uses the boxes as they are now, before OK. The shortcut files are written at once and remain
    // even if the dialog is then cancelled.
    connect(CmdShortcut, &QPushButton::clicked, this,
            [this] { CreateShortcuts(env_, Check7->isChecked(), Check8->isChecked(), program_); });
    // The details dialog runs modally on the same store and is gone before this lambda returns.
    connect(cmdDetails, &QPushButton::clicked, this, [this] {
        frmCompOpt details(env_.settings, this);
        details.exec();
    });
    Form_Load();
}

void frmAbout::Form_Load()
{
    // The version list and association buttons are filled before the keys; button i takes its
    // checked and enabled states from entry i.
    lstDllVer->addItems(LibraryVersionLines(env_.archivers));
    const auto boxes = ReadAssociationBoxes(env_.classes, env_.archivers.availability);
    // This indexing requires associations_ to hold at least kAssociationGroupCount buttons, one
    // per entry of kinds.
    for (int i = 0; i < kAssociationGroupCount; ++i) {
        associations_[i]->setChecked(boxes[i].checked);
        associations_[i]->setEnabled(boxes[i].enabled);
    }
    lstDllVer->clearSelection();
    // driveRoot_ must be set before the folder lambda here and savedFolder use it.
    driveRoot_ = ProgramDriveRoot(env_.folders);
    const auto number = [this](const NumberKey &key) { return Read(env_.settings, key); };
    // An absent or empty folder key shows the drive root, so the folder fields never start empty.
    const auto folder = [this](const TextKey &key) {
        const QString value = Read(env_.settings, key);
        return value.isEmpty() ? driveRoot_ : value;
    };
    // Example: ExtOpt 3 selects Option1 id 2, the custom folder.
    SelectOption(Option1, number(keys::ExtOpt) - 1);
    SelectOption(Option2, number(keys::ArcOpt) - 1);
    // OpenDirOpt and the two following keys are used without the minus-one offset.
    SelectOption(Option3, number(keys::OpenDirOpt));
    SelectOption(optArcType, number(keys::ArcType));
    SelectOption(optDropAction, number(keys::DropAct));
    Text1->setText(folder(keys::ExtDir));
    // A box is checked only for exactly 1; any other stored number, such as 2, shows unchecked.
    ChkExtSet->setChecked(number(keys::ExtSet) == 1);
    ChkMkFolder->setChecked(number(keys::MkFolder) == 1);
    ChkArcNameFolder->setChecked(number(keys::MkFolderName) == 1);
    ChkMkFolderCheck->setChecked(number(keys::MkFolderChk) == 1);
    Text2->setText(folder(keys::ArcDir));
    ChkArcSet->setChecked(number(keys::ArcSet) == 1);
    Check2->setChecked(number(keys::ArcSubFolder) == 1);
    Check3->setChecked(number(keys::ArcName) == 1);
    Text3->setText(folder(keys::OpenDir2));
    Check4->setChecked(number(keys::AddDlg) == 1);
    Check5->setChecked(number(keys::ArcDlg) == 1);
    Check6->setChecked(number(keys::SfxDlg) == 1);
    Check7->setChecked(number(keys::Desktop) == 1);
    Check8->setChecked(number(keys::SendTo) == 1);
    // Clamped to the four tab indices, so a stored 7 opens the version tab and -1 opens the first
    // tab.
    SSTab1->setCurrentIndex(std::clamp(number(keys::TabSet), 0, 3));
    // Called directly because no toggle signal fires when no button changes state, which would
    // leave the fields in their default enabled state.
    folderOptionClicked(Option1, 2, Text1, CmdDir1);
    folderOptionClicked(Option2, 2, Text2, CmdDir2);
    folderOptionClicked(Option3, 1, Text3, CmdDir3);
    // Likewise, setChecked to a box's current state emits no toggled, so the dependent boxes are
    // set here explicitly.
    ChkArcNameFolder->setEnabled(ChkMkFolder->isChecked());
    ChkMkFolderCheck->setEnabled(ChkMkFolder->isChecked());
    CmdShortcut->setEnabled(Check7->isChecked() || Check8->isChecked());
    // setCurrentIndex emits currentChanged only on a change, so staying on tab 0 needs this
    // explicit call.
    ShowTabPage();
}

// Runs on every tab change. Clearing the selection keeps the version list from showing a
// highlighted line.
void frmAbout::ShowTabPage()
{
    // The version tab is left by another tab or the close box.
    const bool versions = SSTab1->currentIndex() == 3;
    cmdOk->setVisible(!versions);
    cmdCancel->setVisible(!versions);
    lstDllVer->clearSelection();
}

// With no button checked, checkedId is -1, never equal to customId, so the field and its button
// are disabled.
void frmAbout::folderOptionClicked(QButtonGroup *group, int customId, QLineEdit *field, QPushButton *button)
{
    const bool custom = group->checkedId() == customId;
    field->setEnabled(custom);
    button->setEnabled(custom);
    // The Button role shades the field while it is not custom; autofill is what makes that role
    // paint.
    field->setBackgroundRole(custom ? QPalette::Base : QPalette::Button);
    field->setAutoFillBackground(true);
}

// An empty result from the picker, as on cancel, leaves the field as it was.
void frmAbout::chooseFolder(QLineEdit *field, const QString &prompt)
{
    const QString chosen = BrowseForFolder(env_.folderPicker, HandleOf(this), prompt);
    if (!chosen.isEmpty())
        field->setText(chosen);
}

// A blank field is saved as the drive root, matching what Form_Load shows for an absent key. Other
// text is passed through WithTrailingSlash.
QString frmAbout::savedFolder(const QLineEdit *field) const
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? driveRoot_ : WithTrailingSlash(text);
}

// If applying the associations fails, an error is shown and the dialog closes as rejected, without
// any of the keys below being written.
void frmAbout::cmdOk_Click()
{
    std::array<AssociationRequest, kAssociationGroupCount> requests;
    for (int i = 0; i < kAssociationGroupCount; ++i)
        requests[i] = associations_[i]->isChecked() ? AssociationRequest::Set : AssociationRequest::Clear;
    if (!ApplyAssociations(env_.classes, env_.settings, env_.archivers.availability, requests, program_)) {
        ShowSettingsSaveError(env_.prompts, HandleOf(this));
        reject();
        return;
    }
    // The folders are written whichever option is selected, so a custom path survives switching to
    // another option and back.
    Write(env_.settings, keys::ExtDir, savedFolder(Text1));
    Write(env_.settings, keys::ArcDir, savedFolder(Text2));
    Write(env_.settings, keys::OpenDir2, savedFolder(Text3));
    // checkedId is -1 when nothing is checked, and the key then keeps its old value. Example:
    // Option1 id 1 stores ExtOpt 2.
    if (Option1->checkedId() >= 0)
        Write(env_.settings, keys::ExtOpt, Option1->checkedId() + 1);
    if (Option2->checkedId() >= 0)
        Write(env_.settings, keys::ArcOpt, Option2->checkedId() + 1);
    if (optArcType->checkedId() >= 0)
        Write(env_.settings, keys::ArcType, optArcType->checkedId());
    if (optDropAction->checkedId() >= 0)
        Write(env_.settings, keys::DropAct, optDropAction->checkedId());
    // Boxes store 1 or 0, which Form_Load's test for exactly 1 reads back unchanged.
    const auto check = [this](const NumberKey &key, const QCheckBox *box) { Write(env_.settings, key, box->isChecked() ? 1 : 0); };
    check(keys::ExtSet, ChkExtSet);
    check(keys::MkFolder, ChkMkFolder);
    check(keys::MkFolderName, ChkArcNameFolder);
    check(keys::MkFolderChk, ChkMkFolderCheck);
    check(keys::ArcSet, ChkArcSet);
    check(keys::ArcSubFolder, Check2);
    check(keys::ArcName, Check3);
    // Here no checked button counts as custom and writes 1.
    Write(env_.settings, keys::OpenDirOpt, Option3->checkedId() == 0 ? 0 : 1);
    check(keys::AddDlg, Check4);
    check(keys::ArcDlg, Check5);
    check(keys::SfxDlg, Check6);
    check(keys::Desktop, Check7);
    check(keys::SendTo, Check8);
    // The open tab is stored so the next dialog opens on it, after Form_Load clamps it.
    Write(env_.settings, keys::TabSet, SSTab1->currentIndex());
    accept();
}

// Read gives "" both for an absent key and for one stored empty, so either case writes the folder
// shown in the field.
void frmAbout::cmdCancel_Click()
{
    // The first time, the two destinations are stored as shown.
    if (Read(env_.settings, keys::ExtDir).isEmpty())
        Write(env_.settings, keys::ExtDir, savedFolder(Text1));
    if (Read(env_.settings, keys::ArcDir).isEmpty())
        Write(env_.settings, keys::ArcDir, savedFolder(Text2));
    reject();
}

// ManualPath is given the program's folder. An empty result shows the missing-manual message; with
// no showText_, a found manual is not shown.
void frmAbout::openManual()
{
    const QString path = ManualPath(QFileInfo(program_).absolutePath());
    if (path.isEmpty())
        ShowManualMissing(env_.prompts);
    else if (showText_)
        showText_(path);
}

}  // namespace zb
