/*
 * Creates or adopts the program's QApplication on first demand, then prepares it. It sets the
 * application name, moves an installed Japanese family to the front of the application font, and
 * installs Qt's Japanese translations once. ensureApplication() keeps the application in a
 * QPointer, so later calls return it without repeating the setup. DisplayAvailable() gates
 * creation, so a run with no window system gets nullptr instead of Qt stopping the program.
 */
#include "platform/qt/GuiHost.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QStringList>

namespace zb {

namespace {

// Japanese families in order of preference. Putting one in front keeps kanji in
// their Japanese forms, which a Chinese or Korean fallback would not.
constexpr const char *kJapaneseFamilies[] = {
    "Noto Sans CJK JP", "Noto Sans JP", "Source Han Sans JP", "IPAexGothic", "IPAGothic",
    "TakaoGothic", "VL Gothic",
};

// The application font is set only when the family list really changes.
void PreferJapaneseFont()
{
    QFont font = QApplication::font();
    QStringList current = font.families();
    // A font may report no family list; its single family then stands in for the list.
    if (current.isEmpty())
        current.append(font.family());
    const QStringList families = FamiliesPreferringJapanese(current, QFontDatabase::families());
    if (families != current) {
        font.setFamilies(families);
        QApplication::setFont(font);
    }
}

}  // namespace

// Takes the first installed candidate in kJapaneseFamilies order and returns it ahead of the
// current families, dropping any case-insensitive duplicate. With only "IPAGothic" installed,
// current ["DejaVu Sans", "ipagothic"] becomes ["IPAGothic", "DejaVu Sans"].
QStringList FamiliesPreferringJapanese(const QStringList &current, const QStringList &installed)
{
    for (const char *candidate : kJapaneseFamilies) {
        const QString family = QString::fromLatin1(candidate);
        if (!installed.contains(family, Qt::CaseInsensitive))
            continue;
        QStringList families{family};
        for (const QString &other : current) {
            if (other.compare(family, Qt::CaseInsensitive) != 0)
                families.append(other);
        }
        return families;
    }
    return current;
}

GuiHost::GuiHost(int &argc, char **argv) : argc_(argc), argv_(argv) {}

GuiHost::~GuiHost() = default;

QApplication *GuiHost::ensureApplication()
{
    if (application_)
        return application_;
    if (!QCoreApplication::instance()) {
        if (!DisplayAvailable())
            return nullptr;
        owned_ = std::make_unique<QApplication>(argc_, argv_);
        application_ = owned_.get();
    } else {
        // An existing application that is not a QApplication, such as a plain QCoreApplication,
        // yields nullptr.
        application_ = qobject_cast<QApplication *>(QCoreApplication::instance());
        if (!application_)
            return nullptr;
    }
    QCoreApplication::setApplicationName(QStringLiteral("Zelkobar"));
    PreferJapaneseFont();
    // The program speaks Japanese whatever the locale; Qt's own dialogs (the
    // file and folder pickers) do too where Qt's translations are installed.
    if (!qtTexts_) {
        // The translator is kept only if it both loaded and installed, so a failed attempt leaves
        // qtTexts_ empty and is tried again at the next setup.
        auto texts = std::make_unique<QTranslator>();
        if (texts->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(texts.get()))
            qtTexts_ = std::move(texts);
    }
    return application_;
}

bool GuiHost::DisplayAvailable()
{
    // Any one non-empty variable is enough; their values are not checked.
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    return false;
}

bool GuiHost::hasApplication() const
{
    return !application_.isNull();
}

}  // namespace zb
