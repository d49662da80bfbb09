#pragma once
// The program's one GUI application object, made only when something is first
// shown: a run that shows nothing needs no display at all.

#include <QPointer>
#include <QStringList>

#include <memory>

class QTranslator;

class QApplication;

namespace zb {

class GuiHost {
public:
    // Keeps argc and argv for the application; both must outlive the host
    // (main()'s own do).
    GuiHost(int &argc, char **argv);
    ~GuiHost();

    GuiHost(const GuiHost &) = delete;
    GuiHost &operator=(const GuiHost &) = delete;

    // The application, made on the first call (an application that already
    // exists, as in tests, is used as it is). Names it "Zelkobar" and puts a
    // Japanese font in front when one is installed. nullptr when a non-GUI
    // QCoreApplication is already running or no display can be reached.
    QApplication *ensureApplication();

    // True once ensureApplication() has provided an application that still exists.
    bool hasApplication() const;

    // Whether a window system can be reached: a platform named in
    // $QT_QPA_PLATFORM, or an X11 or Wayland display in the environment.
    // Without one, ensureApplication() makes nothing rather than abort.
    static bool DisplayAvailable();

private:
    int &argc_;
    char **argv_;
    std::unique_ptr<QApplication> owned_;  // the application made here
    std::unique_ptr<QTranslator> qtTexts_;  // Qt's own dialogs in Japanese
    QPointer<QApplication> application_;   // the one in use, owned here or not
};

// The font families with the first installed Japanese family put in front of
// the current ones; the current ones unchanged when none is installed.
QStringList FamiliesPreferringJapanese(const QStringList &current, const QStringList &installed);

}  // namespace zb
