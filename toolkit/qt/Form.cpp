#include "Form.h"

#include "Application.h"
#include "Modality.h"
#include "QtConvert.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// The window of a form: hands the window system's requests to the form.
class TFormWindow final : public QWidget {
public:
    explicit TFormWindow(TForm* AForm) : QWidget(nullptr, Qt::Window), FForm(AForm) {}

    // The form this window belongs to; nullptr once the form is going.
    TForm* Form() const { return FForm; }
    void Detach() { FForm = nullptr; }

protected:
    // Every close event reaches us from outside the form's own Close(),
    // which hides the window without one: it is the user's close command.
    void closeEvent(QCloseEvent* Event) override {
        Event->ignore();
        FForm->CloseCommand();
    }

    void keyPressEvent(QKeyEvent* Event) override {
        if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier &&
            FForm->IsModal()) {
            FForm->CloseCommand();
            return;
        }
        QWidget::keyPressEvent(Event);
    }

    void showEvent(QShowEvent* Event) override {
        QWidget::showEvent(Event);
        FForm->FrameMayHaveChanged();
        // Spontaneous show events come with de-iconifying; the form was
        // visible all along.
        if (!Event->spontaneous())
            FForm->DoShow();
    }

    // The window manager reports the frame it drew some time after the
    // window appeared, and moves the window as it does so.
    void moveEvent(QMoveEvent* Event) override {
        QWidget::moveEvent(Event);
        FForm->FrameMayHaveChanged();
    }

private:
    TForm* FForm;
};

namespace {

// What assistive technology is told of a form's window: a window, or a
// dialog while it is shown modally; a plain window-system widget would be
// told as a mere client area.
class TFormAccessible final : public QAccessibleWidget {
public:
    explicit TFormAccessible(TFormWindow* Window)
        : QAccessibleWidget(Window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        const TForm* Form = static_cast<TFormWindow*>(widget())->Form();
        return Form != nullptr && Form->IsModal() ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* FormAccessible(const QString&, QObject* Object) {
    auto* Window = dynamic_cast<TFormWindow*>(Object);
    return Window != nullptr ? new TFormAccessible(Window) : nullptr;
}

bool ApplicationTerminated() {
    return Application != nullptr && Application->Terminated();
}

} // namespace

TForm::TForm(TComponent* AOwner) : TControl(AOwner) {
    static std::once_flag FactoryInstalled;
    std::call_once(FactoryInstalled, [] { QAccessible::installFactory(FormAccessible); });
    auto* Window = new TFormWindow(this);
    SetWidget(Window, false);
    Window->setAttribute(Qt::WA_QuitOnClose, false);
    SetColor(clBtnFace);
    SetFont(TFont{});
    TModalScope::WindowCreated(Window);
}

TForm::~TForm() {
    // The window outlives this part of the form by a moment (the control
    // frees it); assistive technology may still ask it about the form.
    if (auto* Window = static_cast<TFormWindow*>(Widget()))
        Window->Detach();
}

void TForm::SetCaption(const std::string& Value) {
    FCaption = Value;
    Widget()->setWindowTitle(ToQString(Value));
    Widget()->setAccessibleName(ToQString(Value));
    for (int I = 0; I < ComponentCount(); ++I) {
        auto* Control = dynamic_cast<TControl*>(Components(I));
        if (Control != nullptr && Control->Parent() == this)
            Control->FormCaptionChanged();
    }
}

void TForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    ApplyGeometry();
}

void TForm::ApplyGeometry() {
    QWidget* W = Widget();
    // move() places the outer frame; resize() sizes the client area.
    W->move(FLeft, FTop);
    W->resize(std::max(1, FWidth - FFrame[0] - FFrame[2]),
              std::max(1, FHeight - FFrame[1] - FFrame[3]));
}

void TForm::FrameMayHaveChanged() {
    const QWindow* Window = Widget()->windowHandle();
    if (Window == nullptr)
        return;
    const QMargins M = Window->frameMargins();
    const int Frame[4] = {M.left(), M.top(), M.right(), M.bottom()};
    if (std::equal(std::begin(Frame), std::end(Frame), std::begin(FFrame)))
        return;
    // No frame at all, read from a shown window that had one, is the window
    // manager framing it anew: a dialog shown again at once (each step of a
    // program) reads for a moment at the screen's corner without its frame
    // (Qt 6.8 on X11). Resizing it then would also move it there, and on a
    // busy machine the window manager could leave it so. The frame it had
    // stands until another one is read.
    const bool HadFrame =
        std::any_of(std::begin(FFrame), std::end(FFrame), [](int V) { return V != 0; });
    if (M.isNull() && HadFrame && Widget()->isVisible())
        return;
    std::copy(std::begin(Frame), std::end(Frame), std::begin(FFrame));
    if (FWidth > 0 && FHeight > 0)
        Widget()->resize(std::max(1, FWidth - FFrame[0] - FFrame[2]),
                         std::max(1, FHeight - FFrame[1] - FFrame[3]));
}

int TForm::ClientWidth() const {
    return Widget()->width();
}
int TForm::ClientHeight() const {
    return Widget()->height();
}

void TForm::SetColor(TColor Value) {
    FColor = Value;
    QWidget* W = Widget();
    QPalette Palette = W->palette();
    Palette.setColor(QPalette::Window, ToQColor(Value, QApplication::palette()));
    W->setPalette(Palette);
    W->setAutoFillBackground(true);
}

void* TForm::Handle() const {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(Widget()->winId()));
}

QWidget* TForm::ClientWidget() const {
    return Widget();
}

void TForm::ApplyTabOrder() {
    std::vector<TControl*> Chain;
    for (int I = 0; I < ComponentCount(); ++I) {
        auto* Control = dynamic_cast<TControl*>(Components(I));
        if (Control != nullptr && Control->Parent() == this && Control->Widget() != nullptr &&
            Control->TabOrder() >= 0)
            Chain.push_back(Control);
    }
    std::stable_sort(Chain.begin(), Chain.end(),
                     [](TControl* A, TControl* B) { return A->TabOrder() < B->TabOrder(); });
    // The chain links the widgets that take the keyboard; the window system
    // keeps the others out of it and passes over them anyway. A control of
    // several parts (a radio group's buttons) enters with all its parts in
    // their order, of which the control itself lets Tab stop at one.
    std::vector<QWidget*> Stops;
    for (TControl* Control : Chain)
        for (QWidget* Stop : Control->TabStops())
            if (Stop->focusPolicy() != Qt::NoFocus)
                Stops.push_back(Stop);
    for (std::size_t I = 1; I < Stops.size(); ++I)
        QWidget::setTabOrder(Stops[I - 1], Stops[I]);
    // The first stop of the chain gets the keyboard when the form shows.
    QWidget* W = Widget();
    if (W->focusWidget() == nullptr) {
        for (QWidget* Stop : Stops) {
            if ((Stop->focusPolicy() & Qt::TabFocus) != 0 && Stop->isEnabled() &&
                Stop->isVisibleTo(W)) {
                Stop->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
}

void TForm::DoShow() {
    if (OnShow)
        OnShow(this);
}

void TForm::Show() {
    ApplyTabOrder();
    QWidget* W = Widget();
    SetVisible(true);
    W->raise();
    W->activateWindow();
}

void TForm::Hide() {
    SetVisible(false);
}

void TForm::Close() {
    if (IsModal()) {
        SetModalResult(mrCancel);
        return;
    }
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    Hide();
}

void TForm::CloseCommand() {
    if (OnCloseCommand)
        OnCloseCommand(this);
    else
        Close();
}

void TForm::SetModalResult(int Value) {
    FModalResult = Value;
    // exit() takes effect when control returns to the loop, that is after
    // the handler that asked for it has finished.
    if (Value != mrNone && FModalLoop != nullptr)
        FModalLoop->exit(0);
}

namespace {

// A dialog hidden and shown again at once (the next step's) can be left
// with the window system's keyboard focus but not active to the
// application: the focus never left it as far as the application heard, so
// no activation followed, and neither the dialog's focused button nor
// assistive technology was told. Such a window is made the active one.
void SettleActivation(QWidget* W) {
    for (const int Ms : {50, 300})
        QTimer::singleShot(Ms, W, [W] {
            if (!W->isVisible() || QApplication::activeWindow() != nullptr ||
                QGuiApplication::focusWindow() != W->windowHandle())
                return;
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            QApplication::setActiveWindow(W);
            QT_WARNING_POP
        });
}

} // namespace

int TForm::ShowModal() {
    if (IsModal() || ApplicationTerminated())
        return mrCancel;
    QWidget* W = Widget();
    // The keyboard goes back to the window that had it. Between two dialogs
    // shown one after the other (the steps of a program) the window system
    // may not yet have told the application which window has it now; the
    // main form had it then.
    QPointer<QWidget> PreviouslyActive = QApplication::activeWindow();
    TForm* MainForm = Application != nullptr ? Application->MainForm() : nullptr;
    if (PreviouslyActive == nullptr && MainForm != nullptr && MainForm != this)
        PreviouslyActive = MainForm->Widget();
    // The form is shown over the modal window it is shown from, or over the
    // main form.
    QWidget* Over = TModalScope::ModalWindow();
    if (Over == nullptr && MainForm != nullptr && MainForm != this)
        Over = MainForm->Widget();
    W->hide();
    // Modality and the kind of window are read when the window is shown, so
    // they are set while it is hidden. The form becomes a dialog of the window
    // it is shown over, which the window manager keeps it above (on X11 only
    // a dialog's window is marked as belonging to another) and Wayland
    // attaches it to; its title-bar buttons stay as they were.
    const Qt::WindowFlags Flags = W->windowFlags();
    W->setWindowFlags((Flags & ~Qt::WindowType_Mask) | Qt::Dialog);
    W->winId();
    QPointer<QWindow> PreviousTransientParent = W->windowHandle()->transientParent();
    W->windowHandle()->setTransientParent(Over != nullptr ? Over->windowHandle() : nullptr);
    W->setWindowModality(Qt::ApplicationModal);
    FModalResult = mrNone;

    QEventLoop Loop;
    TLoopRegistration Registration(Loop);
    FModalLoop = &Loop;
    // The other windows take no input of any kind until the loop ends,
    // however it ends.
    std::optional<TModalScope> Blocking(std::in_place, W);
    Show();
    SettleActivation(W);
    while (FModalResult == mrNone) {
        if (ApplicationTerminated()) {
            FModalResult = mrCancel;
            break;
        }
        // A loop that cannot run returns non-zero: someone asked the window
        // system's application to quit. That is a request to end the whole
        // program, so it ends the application as Terminate does; the caller
        // of ShowModal then sees Terminated() and stops what it was doing,
        // instead of taking the dialog for one closed by its handlers.
        if (Loop.exec() != 0 && FModalResult == mrNone) {
            FModalResult = mrCancel;
            if (Application != nullptr)
                Application->Terminate();
        }
    }
    FModalLoop = nullptr;
    Hide();
    Blocking.reset();
    W->setWindowModality(Qt::NonModal);
    W->setWindowFlags(Flags);
    if (QWindow* Window = W->windowHandle())
        Window->setTransientParent(PreviousTransientParent);
    if (PreviouslyActive != nullptr && PreviouslyActive->isVisible())
        PreviouslyActive->activateWindow();
    return FModalResult;
}
