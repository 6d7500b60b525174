#include "Modality.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPixmapCache>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

// A window the scopes have taken in hand, for as long as any scope lives.
struct TBlockedWindow {
    QPointer<QWidget> Window;
    // Enabled as the program set it.
    bool OwnEnabled;
    // The control that had the keyboard in the window before it was
    // disabled: disabling a window takes the keyboard from its controls.
    QPointer<QWidget> Focus;
    // The palette the program gave the window, while it is drawn as enabled
    // though blocked; empty when it had none of its own.
    std::optional<QPalette> OwnPalette;
    bool LooksEnabled = false;
};

// A blocked window keeps the look it had: a window system's modal dialog
// does not grey out the window under it, and the user goes on reading it
// (the current frequency while a step's dialog is up). Only its input and
// what assistive technology reads of it change.
void KeepLook(TBlockedWindow& Blocked) {
    QWidget* W = Blocked.Window;
    if (Blocked.LooksEnabled)
        return;
    if (W->testAttribute(Qt::WA_SetPalette))
        Blocked.OwnPalette = W->palette();
    QPalette Look = W->palette();
    for (int Role = 0; Role < QPalette::NColorRoles; ++Role) {
        const auto R = static_cast<QPalette::ColorRole>(Role);
        Look.setBrush(QPalette::Disabled, R, Look.brush(QPalette::Active, R));
    }
    W->setPalette(Look);
    Blocked.LooksEnabled = true;
}

void RestoreLook(TBlockedWindow& Blocked) {
    QWidget* W = Blocked.Window;
    if (!Blocked.LooksEnabled)
        return;
    W->setPalette(Blocked.OwnPalette.value_or(QPalette()));
    Blocked.OwnPalette.reset();
    Blocked.LooksEnabled = false;
    // The style keeps its drawings of controls by palette, and every look
    // given to a blocked window is a palette of its own: without this, the
    // drawings of each blocked spell piled up (about 90 kB a step of a
    // program, up to the cache's 10 MB). None of them is of use again.
    QPixmapCache::clear();
}

// The scopes that live, the innermost last.
std::vector<TModalScope*> Scopes;
std::vector<TBlockedWindow> Windows;

TBlockedWindow* Find(const QWidget* Window) {
    const auto Found = std::find_if(Windows.begin(), Windows.end(), [Window](const auto& Blocked) {
        return Blocked.Window.data() == Window;
    });
    return Found != Windows.end() ? &*Found : nullptr;
}

// A window belongs to a modal window when it is that window or one of its
// own (one it is the parent of).
bool OwnedBy(const QWidget* Window, const QWidget* Modal) {
    for (const QWidget* W = Window; W != nullptr; W = W->parentWidget())
        if (W == Modal)
            return true;
    return false;
}

void BringForward(QWidget* Modal) {
    if (Modal->isMinimized())
        Modal->setWindowState(Modal->windowState() & ~Qt::WindowMinimized);
    Modal->raise();
    Modal->activateWindow();
}

class THandOver final : public QObject {
protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::WindowActivate) {
            QWidget* Modal = TModalScope::ModalWindow();
            if (Modal != nullptr && !OwnedBy(static_cast<QWidget*>(Watched), Modal) &&
                Modal->isVisible())
                BringForward(Modal);
        }
        return false;
    }
};

// Made once, with the first scope, and kept for the rest of the process.
THandOver* HandOver() {
    static THandOver* Filter = new THandOver;
    return Filter;
}

void Track(QWidget* Window) {
    if (Find(Window) != nullptr)
        return;
    // A window the program disabled was disabled explicitly; one that is
    // disabled only because a window it belongs to is comes back with it.
    Windows.push_back(
        {Window, !Window->testAttribute(Qt::WA_ForceDisabled), nullptr, std::nullopt, false});
    Window->installEventFilter(HandOver());
}

// Gives every window taken in hand the state it is to have now: only the
// innermost scope's window and the windows it owns take input; with no scope
// left, each window is as the program set it.
void Apply() {
    const QWidget* Modal = TModalScope::ModalWindow();
    // Disabling a window disables the windows it owns (a message box over
    // it) as well, so the windows to disable come first.
    for (const bool Enable : {false, true}) {
        for (TBlockedWindow& Blocked : Windows) {
            QWidget* W = Blocked.Window;
            if (W == nullptr)
                continue;
            const bool Wanted = Blocked.OwnEnabled && (Modal == nullptr || OwnedBy(W, Modal));
            // A window the program itself disables looks it.
            if (!Blocked.OwnEnabled)
                RestoreLook(Blocked);
            if (Wanted != Enable)
                continue;
            if (!Wanted && !W->testAttribute(Qt::WA_ForceDisabled)) {
                if (W->isEnabled())
                    Blocked.Focus = W->focusWidget();
                KeepLook(Blocked);
                W->setEnabled(false);
            } else if (Wanted && !W->isEnabled()) {
                RestoreLook(Blocked);
                W->setEnabled(true);
                // Only the window's record of its focused control: the
                // keyboard itself follows when the window is activated.
                if (Blocked.Focus != nullptr && Blocked.Focus->window() == W &&
                    W->focusWidget() == nullptr)
                    Blocked.Focus->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

} // namespace

TModalScope::TModalScope(QWidget* Modal) : FModal(Modal) {
    Scopes.push_back(this);
    // The modal window may belong to a window that is about to be disabled;
    // it is enabled again in its own right.
    Track(Modal);
    for (QWidget* W : QApplication::topLevelWidgets()) {
        // Pop-up menus and tool tips close by themselves.
        if (W->windowType() == Qt::Popup || W->windowType() == Qt::ToolTip || OwnedBy(W, Modal))
            continue;
        Track(W);
    }
    Apply();
}

TModalScope::~TModalScope() {
    Scopes.erase(std::remove(Scopes.begin(), Scopes.end(), this), Scopes.end());
    Apply();
    if (!Scopes.empty())
        return;
    for (TBlockedWindow& Blocked : Windows)
        if (Blocked.Window != nullptr) {
            RestoreLook(Blocked);
            Blocked.Window->removeEventFilter(HandOver());
        }
    Windows.clear();
}

QWidget* TModalScope::ModalWindow() {
    return Scopes.empty() ? nullptr : Scopes.back()->FModal;
}

void TModalScope::WindowCreated(QWidget* Window) {
    if (Scopes.empty())
        return;
    Track(Window);
    Apply();
}

bool TModalScope::WindowEnabled(const QWidget* Window) {
    if (const TBlockedWindow* Blocked = Find(Window))
        return Blocked->OwnEnabled;
    return Window->isEnabled();
}

void TModalScope::SetWindowEnabled(QWidget* Window, bool Value) {
    TBlockedWindow* Blocked = Find(Window);
    if (Blocked == nullptr) {
        Window->setEnabled(Value);
        return;
    }
    Blocked->OwnEnabled = Value;
    Apply();
}
