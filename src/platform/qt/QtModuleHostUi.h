#pragma once
// The progress window and the password dialog of module calls, with Qt
// widgets. The progress window is not modal: the call that reports progress
// lets it handle its input, and its stop button ends the call.

#include "platform/ModuleHostUi.h"

#include <QPointer>

namespace zb {

class GuiHost;
class ProgressWindow;

class QtModuleHostUi : public ModuleHostUi {
public:
    explicit QtModuleHostUi(GuiHost &host);
    ~QtModuleHostUi() override;

    bool showProgress(WindowHandle owner, const ProgressReport &report) override;
    void hideProgress() override;
    std::optional<QString> askPassword(WindowHandle owner, const QString &title, const QString &text) override;

    // The window while it is up (for tests and screenshots).
    ProgressWindow *progressWindow() const;

private:
    GuiHost &host_;
    QPointer<ProgressWindow> window_;
};

}  // namespace zb
