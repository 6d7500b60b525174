// What a window shown modally does to the other windows of the application.
//
// The window system keeps the mouse and the keyboard from the windows that a
// modal window blocks, but not assistive technology: its actions (press,
// toggle) still reach their controls, which tell it they are enabled. So
// while a modal scope lives, every other window of the application is
// disabled, as a window system's own modal dialogs do: no input of any kind
// reaches it, and assistive technology reads it and its controls as
// insensitive. Scopes nest (a message box over a modal form); only the
// innermost one's window, with the windows it owns, takes input. When the
// last scope that blocks a window ends, the window is enabled again as the
// program had it, with the control that had the keyboard in it before.
//
// Activating a blocked window (the user clicks it or picks it from the task
// bar) brings the modal window to the front instead, restored if it was
// minimised. The window system hands no mouse button to a blocked window at
// all, so the activation is what tells.
#pragma once

class QWidget;

class TModalScope {
public:
    // Modal must outlive the scope.
    explicit TModalScope(QWidget* Modal);
    ~TModalScope();

    TModalScope(const TModalScope&) = delete;
    TModalScope& operator=(const TModalScope&) = delete;

    // The window of the innermost scope; nullptr when none lives.
    static QWidget* ModalWindow();

    // A window made while a scope lives is blocked with the others.
    static void WindowCreated(QWidget* Window);

    // A window's Enabled as the program set it, which the scopes' blocking
    // does not change; a blocked window takes the program's changes once no
    // scope blocks it any more.
    static bool WindowEnabled(const QWidget* Window);
    static void SetWindowEnabled(QWidget* Window, bool Value);

private:
    QWidget* FModal;
};
