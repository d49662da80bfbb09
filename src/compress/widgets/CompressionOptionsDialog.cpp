/*
 * Builds a fixed-size dialog of level sliders, option groups, check boxes and a volume size box,
 * fills it from the settings backend, and writes everything back only when OK is pressed. The
 * constructor lays out the widgets, wires each option group's idClicked signal to its _Click
 * handler, and then calls Form_Load. Form_Load reads every key and reruns those handlers so the
 * enabled state matches the loaded choices. Cancel only rejects, so the settings stay untouched.
 * An event filter on the size box selects its text on focus and refuses typed non-digits.
 */
#include "compress/widgets/CompressionOptionsDialog.h"

#include "options/SettingKeys.h"
#include "platform/qt/FormControls.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace zb {

namespace {

// A level slider in its frame, its three tick labels under it.
QSlider *LevelSlider(QWidget *parent, QVBoxLayout *into, const QString &frameName, const QString &caption,
                     const QString &sliderName, int low, int high, const QStringList &ticks,
                     QList<QWidget *> *labels = nullptr)
{
    // The group box gets the caller's parent, and the layout built on it becomes its layout, so
    // the frame, slider and labels all hang on Qt's parent chain; the caller keeps only the
    // returned slider.
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(frameName);
    auto *layout = new QVBoxLayout(frame);
    auto *slider = new QSlider(Qt::Horizontal, frame);
    slider->setObjectName(sliderName);
    slider->setRange(low, high);
    slider->setTickPosition(QSlider::TicksBelow);
    // A tick interval and page step of 1 give every level its own tick, and a page click moves one
    // level, e.g. lh5 to lh6 on the 5..7 range.
    slider->setTickInterval(1);
    slider->setPageStep(1);
    layout->addWidget(slider);
    auto *row = new QHBoxLayout;
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        auto *label = new QLabel(ticks[i], frame);
        // Every tick label of a slider gets the same name: "lbl" plus the slider name from its
        // fourth character, so sliLzh gives lblLzh.
        label->setObjectName(QStringLiteral("lbl") + sliderName.mid(3));
        // First label left, last right, the rest centred: with three ticks, i=0 is left, i=1
        // centred and i=2 right; a single tick is left-aligned because i == 0 is tested first.
        row->addWidget(label, 0, i == 0 ? Qt::AlignLeft : i + 1 == ticks.size() ? Qt::AlignRight : Qt::AlignHCenter);
        // Only the CAB slider passes a list, so its labels can be enabled and disabled together
        // with the slider.
        if (labels != nullptr)
            labels->append(label);
    }
    layout->addLayout(row);
    into->addWidget(frame);
    return slider;
}

}  // namespace

frmCompOpt::frmCompOpt(SettingsBackend &settings, QWidget *owner) : QDialog(owner), settings_(settings)
{
    setObjectName(QStringLiteral("frmCompOpt"));
    setWindowTitle(QStringLiteral("圧縮詳細設定"));
    // Fixed-size hint, with only a title and a close button: no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *main = new QHBoxLayout;
    auto *compress = new QGroupBox(QStringLiteral("圧縮形式・圧縮率"), this);
    compress->setObjectName(QStringLiteral("fraCompress"));
    auto *sliders = new QVBoxLayout(compress);
    // The slider ranges are the stored values themselves (LZH 5..7, CAB 15..21, the others 1..9),
    // so Form_Load and OK move values through without conversion.
    sliLzh = LevelSlider(compress, sliders, QStringLiteral("fraLzh"), QStringLiteral("LZH"), QStringLiteral("sliLzh"), 5, 7,
                         {QStringLiteral("lh5"), QStringLiteral("lh6"), QStringLiteral("lh7")});
    const QStringList oneToNine{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("9")};
    sliZip = LevelSlider(compress, sliders, QStringLiteral("fraZip"), QStringLiteral("ZIP"), QStringLiteral("sliZip"), 1, 9, oneToNine);
    sliTar = LevelSlider(compress, sliders, QStringLiteral("fraTar"), QStringLiteral("TAR（TGZ/TBZ）"), QStringLiteral("sliTar"), 1, 9, oneToNine);
    sliBga = LevelSlider(compress, sliders, QStringLiteral("fraBga"), QStringLiteral("BGA（GZA/BZA）"), QStringLiteral("sliBga"), 1, 9, oneToNine);
    sliCab = LevelSlider(compress, sliders, QStringLiteral("fraCab"), QStringLiteral("CAB"), QStringLiteral("sliCab"), 15, 21,
                         {QStringLiteral("15"), QStringLiteral("18"), QStringLiteral("21")}, &cabLabels_);
    auto *cabTypes = new QHBoxLayout;
    optCabType = OptionGroup(compress, cabTypes, QStringLiteral("optCabType"), {QStringLiteral("MSZIP形式"), QStringLiteral("LZX形式")});
    sliders->addLayout(cabTypes);
    sli7z = LevelSlider(compress, sliders, QStringLiteral("fra7z"), QStringLiteral("7-ZIP"), QStringLiteral("sli7z"), 1, 9, oneToNine);
    auto *sevenZip = new QHBoxLayout;
    chkSolid = CheckBox(compress, sevenZip, QStringLiteral("chkSolid"), QStringLiteral("ｿﾘｯﾄﾞﾓｰﾄﾞ"));
    chkHeader = CheckBox(compress, sevenZip, QStringLiteral("chkHeader"), QStringLiteral("ﾍｯﾀﾞを圧縮"));
    sliders->addLayout(sevenZip);
    main->addWidget(compress);

    auto *right = new QVBoxLayout;
    auto *volume = new QGroupBox(QStringLiteral("ﾏﾙﾁﾎﾞﾘｭｰﾑ圧縮のﾎﾞﾘｭｰﾑｻｲｽﾞ"), this);
    volume->setObjectName(QStringLiteral("fraMultiVolume"));
    auto *volumes = new QVBoxLayout(volume);
    optVolumeSize = OptionGroup(volume, volumes, QStringLiteral("optVolumeSize"),
                            {QStringLiteral("1.44MB"), QStringLiteral("1.25MB"), QStringLiteral("720KB"), QStringLiteral("任意ｻｲｽﾞ")});
    auto *sizeRow = new QHBoxLayout;
    txtVolumeSize = new QLineEdit(volume);
    txtVolumeSize->setObjectName(QStringLiteral("txtVolumeSize"));
    // The dialog sees this box's focus and key events before the box does; see eventFilter.
    txtVolumeSize->installEventFilter(this);
    sizeRow->addWidget(txtVolumeSize);
    auto *kb = new QLabel(QStringLiteral("KB"), volume);
    kb->setObjectName(QStringLiteral("lblVolumeSize"));
    sizeRow->addWidget(kb);
    volumes->addLayout(sizeRow);
    right->addWidget(volume);

    auto *password = new QGroupBox(QStringLiteral("ﾊﾟｽﾜｰﾄﾞ圧縮の書庫形式"), this);
    password->setObjectName(QStringLiteral("fraPassWord"));
    auto *passwords = new QVBoxLayout(password);
    auto *formats = new QHBoxLayout;
    optPassWord = OptionGroup(password, formats, QStringLiteral("optPassWord"), {QStringLiteral("ZIP"), QStringLiteral("YZ1")});
    passwords->addLayout(formats);
    chkSfxPassWord = CheckBox(password, passwords, QStringLiteral("chkSfxPassWord"), QStringLiteral("自己解凍形式"));
    chkPassWord = CheckBox(password, passwords, QStringLiteral("chkPassWord"), QStringLiteral("公開鍵ﾊﾟｽﾜｰﾄﾞ"));
    right->addWidget(password);
    right->addStretch();
    main->addLayout(right);

    auto *all = new QVBoxLayout(this);
    all->addLayout(main);
    chkAddNewFile = CheckBox(this, all, QStringLiteral("chkAddNewFile"),
                          QStringLiteral("既存書庫への同名ﾌｧｲﾙの追加は、日付の新しい方を格納する"));
    chkAddSysFile = CheckBox(this, all, QStringLiteral("chkAddSysFile"), QStringLiteral("隠し属性、ｼｽﾃﾑ属性のﾌｧｲﾙも格納する"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOkCompOpt"));
    // OK is the default button of the dialog.
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("cmdCancelCompOpt"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    all->addLayout(buttons);

    // Only the OK path writes settings; Cancel goes straight to reject.
    connect(ok, &QPushButton::clicked, this, [this] { cmdOkCompOpt_Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // idClicked fires on user clicks only, so Form_Load calls these handlers itself after loading
    // a selection.
    connect(optCabType, &QButtonGroup::idClicked, this, [this] { optCabType_Click(); });
    connect(optVolumeSize, &QButtonGroup::idClicked, this, [this] { optVolumeSize_Click(); });
    connect(optPassWord, &QButtonGroup::idClicked, this, [this] { optPassWord_Click(); });
    // Runs last, after every widget exists and every signal is connected, because it touches every
    // control.
    Form_Load();
}

void frmCompOpt::Form_Load()
{
    // setValue clamps to the slider's range, so a stored LZH value of 0 shows as 5 and is written
    // back as 5 on OK.
    sliLzh->setValue(Read(settings_, keys::CmpValueLzh));
    sliZip->setValue(Read(settings_, keys::CmpValueZip));
    sliTar->setValue(Read(settings_, keys::CmpValueTar));
    sliBga->setValue(Read(settings_, keys::CmpValueBga));
    sliCab->setValue(Read(settings_, keys::CmpValueCab));
    SelectOption(optCabType, Read(settings_, keys::CabType));
    // Called directly so the CAB slider's enabled state follows the loaded method.
    optCabType_Click();
    sli7z->setValue(Read(settings_, keys::CmpValue7z));
    // Only a stored 1 checks a box; 0 or any other value leaves it clear.
    chkSolid->setChecked(Read(settings_, keys::Solid7z) == 1);
    chkHeader->setChecked(Read(settings_, keys::Header7z) == 1);
    SelectOption(optVolumeSize, Read(settings_, keys::MultiVolume));
    optVolumeSize_Click();
    // The stored size is shown even when a fixed size is selected and the box is disabled.
    txtVolumeSize->setText(QString::number(Read(settings_, keys::VolumeSize)));
    SelectOption(optPassWord, Read(settings_, keys::Crypt));
    optPassWord_Click();
    chkSfxPassWord->setChecked(Read(settings_, keys::SfxCrypt) == 1);
    chkPassWord->setChecked(Read(settings_, keys::PubCrypt) == 1);
    chkAddNewFile->setChecked(Read(settings_, keys::AddNewFile) == 1);
    chkAddSysFile->setChecked(Read(settings_, keys::AddSysFile) == 1);
}

void frmCompOpt::optCabType_Click()
{
    // The slider and its tick labels are enabled only while the checked id is 1; any other id,
    // including -1 when nothing is checked, disables them.
    const bool lzx = optCabType->checkedId() == 1;
    sliCab->setEnabled(lzx);
    for (QWidget *label : cabLabels_)
        label->setEnabled(lzx);
}

void frmCompOpt::optVolumeSize_Click()
{
    const bool anySize = optVolumeSize->checkedId() == 3;
    txtVolumeSize->setEnabled(anySize);
    // A disabled box takes the button background so it looks unavailable; autoFillBackground is
    // needed for the chosen role's brush to be painted at all.
    txtVolumeSize->setBackgroundRole(anySize ? QPalette::Base : QPalette::Button);
    txtVolumeSize->setAutoFillBackground(true);
}

void frmCompOpt::optPassWord_Click()
{
    // Enabled only for checked id 1 of the password group; otherwise it is disabled but not
    // cleared, so its checked state is still written on OK.
    chkPassWord->setEnabled(optPassWord->checkedId() == 1);
}

void frmCompOpt::cmdOkCompOpt_Click()
{
    Write(settings_, keys::CmpValueLzh, sliLzh->value());
    Write(settings_, keys::CmpValueZip, sliZip->value());
    Write(settings_, keys::CmpValueTar, sliTar->value());
    Write(settings_, keys::CmpValueBga, sliBga->value());
    Write(settings_, keys::CmpValueCab, sliCab->value());
    Write(settings_, keys::CmpValue7z, sli7z->value());
    // checkedId is -1 when no button is checked; std::max turns that into 0 so a valid index is
    // stored.
    Write(settings_, keys::CabType, std::max(optCabType->checkedId(), 0));
    Write(settings_, keys::Solid7z, chkSolid->isChecked() ? 1 : 0);
    Write(settings_, keys::Header7z, chkHeader->isChecked() ? 1 : 0);
    // With nothing selected, the stored multi-volume choice is left as it was rather than
    // overwritten.
    if (optVolumeSize->checkedId() >= 0)
        Write(settings_, keys::MultiVolume, optVolumeSize->checkedId());
    // An empty box, 0 or a size past 16 bits keeps the size that was set:
    // the multi-volume command always gets a usable size.
    bool number = false;
    // The box is read whatever size option is selected, so a typed 1440 is stored even when a
    // fixed size is chosen.
    const int size = txtVolumeSize->text().toInt(&number);
    if (number && size > 0 && size <= 32767)
        Write(settings_, keys::VolumeSize, size);
    Write(settings_, keys::Crypt, std::max(optPassWord->checkedId(), 0));
    Write(settings_, keys::SfxCrypt, chkSfxPassWord->isChecked() ? 1 : 0);
    Write(settings_, keys::PubCrypt, chkPassWord->isChecked() ? 1 : 0);
    Write(settings_, keys::AddNewFile, chkAddNewFile->isChecked() ? 1 : 0);
    Write(settings_, keys::AddSysFile, chkAddSysFile->isChecked() ? 1 : 0);
    // accept closes the dialog only after every key has been written.
    accept();
}

bool frmCompOpt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtVolumeSize && event->type() == QEvent::FocusIn) {
        // Queued so selectAll runs after the line edit has handled the focus event itself, which
        // would otherwise follow the filter and could reset the selection.
        QMetaObject::invokeMethod(txtVolumeSize, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (watched == txtVolumeSize && event->type() == QEvent::KeyPress) {
        // Digits and Backspace only; any other typed character beeps.
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Only a one-character text from '0' to '9' counts as a digit.
        const bool digit = text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9');
        // Keys with empty text, such as the arrow keys, pass through; Backspace is named because
        // its text is not empty. Returning true drops the key before the line edit sees it.
        if (!digit && key->key() != Qt::Key_Backspace && !text.isEmpty()) {
            QApplication::beep();
            return true;
        }
    }
    // Events not filtered above, and events of any other watched object, go to the base filter.
    return QDialog::eventFilter(watched, event);
}

}  // namespace zb
