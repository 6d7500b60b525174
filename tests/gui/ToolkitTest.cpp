// The window toolkit's promises that the windows of the program rely on:
// the step timer's period, modal dialogs and how they close, the other
// windows while a dialog is modal, the user's close command, the end of the
// application, the real message box, the radio group's thread-safe index,
// one window per session.
#include "Application.h"
#include "Button.h"
#include "Form.h"
#include "GuiTestSupport.h"
#include "Label.h"
#include "Memo.h"
#include "MessageBox.h"
#include "ProgressBar.h"
#include "RadioGroup.h"
#include "SingleInstance.h"
#include "SystemEndRequests.h"
#include "TerminationSignals.h"
#include "Timer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using GuiTest::Later;

namespace {

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* AOwner) : TForm(AOwner) {
        SetBounds(100, 100, 240, 120);
        Button = new TButton(this);
        Button->SetParent(this);
        Button->SetBounds(20, 20, 75, 25);
        Button->SetTabOrder(0);
    }
    TButton* Button;
};

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override {
        App = std::make_unique<TApplication>();
        App->SetTitle("Toolkit test");
        App->CreateForm(Main);
        App->CreateForm(Dialog);
        Main->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main->Widget()));
        // Whatever a broken test would leave waiting ends here.
        Guard = std::make_unique<QTimer>();
        Guard->setSingleShot(true);
        QObject::connect(Guard.get(), &QTimer::timeout, [this] {
            GuardFired = true;
            App->Terminate();
        });
        Guard->start(10000);
    }
    void TearDown() override {
        EXPECT_FALSE(GuardFired) << "the test had to be ended by its guard";
        Guard.reset();
        App.reset();
    }

    std::unique_ptr<TApplication> App;
    TTestForm* Main = nullptr;
    TTestForm* Dialog = nullptr;
    std::unique_ptr<QTimer> Guard;
    bool GuardFired = false;
};

// --- The timer's period -------------------------------------------------

// Each row changes something half-way through the first period and says
// when the first event is due if that change restarts the period, and when
// if it does not. The measured time must be nearer to the promised one than
// to the other; the two are hundreds of milliseconds apart, so a busy
// machine does not decide the result.
struct TPeriodRow {
    const char* Name;
    void (*Change)(TTimer&);
    bool Restarts;
    unsigned NewInterval;
};

void PrintTo(const TPeriodRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

constexpr unsigned Period = 800;
constexpr unsigned ChangeAt = 400;

class TimerPeriodTest : public ToolkitTest, public ::testing::WithParamInterface<TPeriodRow> {};

TEST_P(TimerPeriodTest, FirstEventComesWhenPromised) {
    const TPeriodRow& Row = GetParam();
    TTimer* Timer = new TTimer(Main);
    Timer->SetEnabled(false);
    Timer->SetInterval(Period);

    QElapsedTimer Clock;
    QEventLoop Loop;
    qint64 FiredAt = -1;
    Timer->OnTimer = [&](TComponent*) {
        if (FiredAt < 0)
            FiredAt = Clock.elapsed();
        Loop.quit();
    };
    Clock.start();
    Timer->SetEnabled(true);
    Later([&] { Row.Change(*Timer); }, ChangeAt);
    QTimer::singleShot(4000, &Loop, &QEventLoop::quit);
    Loop.exec();

    ASSERT_GE(FiredAt, 0) << "the timer never fired";
    const double Restarted = ChangeAt + Row.NewInterval;
    const double Kept = Row.NewInterval;
    const double Promised = Row.Restarts ? Restarted : Kept;
    const double Other = Row.Restarts ? Kept : Restarted;
    EXPECT_LT(std::abs(FiredAt - Promised), std::abs(FiredAt - Other))
        << "first event after " << FiredAt << " ms";
    delete Timer;
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, TimerPeriodTest,
    ::testing::Values(TPeriodRow{"UnchangedIntervalKeepsThePeriod",
                                 [](TTimer& T) { T.SetInterval(Period); }, false, Period},
                      TPeriodRow{"EnablingAnEnabledTimerKeepsThePeriod",
                                 [](TTimer& T) { T.SetEnabled(true); }, false, Period},
                      TPeriodRow{"DisableThenEnableRestartsThePeriod",
                                 [](TTimer& T) {
                                     T.SetEnabled(false);
                                     T.SetEnabled(true);
                                 },
                                 true, Period},
                      TPeriodRow{"ChangedIntervalRestartsThePeriod",
                                 [](TTimer& T) { T.SetInterval(Period - 200); }, true,
                                 Period - 200}),
    [](const ::testing::TestParamInfo<TPeriodRow>& Info) { return Info.param.Name; });

// No period is cut short, the first or a later one, and the timer goes on
// firing; the long interval is waited for in more than one leg. (How late
// an event may come is the machine's business: it is measured by the soak
// run, not here.)
class TimerRepeatTest : public ToolkitTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(TimerRepeatTest, EventsComeNoSoonerThanAPeriodApart) {
    const unsigned Interval = GetParam();
    TTimer* Timer = new TTimer(Main);
    Timer->SetEnabled(false);
    Timer->SetInterval(Interval);

    QElapsedTimer Clock;
    QEventLoop Loop;
    std::vector<qint64> FiredAt;
    Timer->OnTimer = [&](TComponent*) {
        FiredAt.push_back(Clock.nsecsElapsed());
        if (FiredAt.size() == 3)
            Loop.quit();
    };
    Clock.start();
    Timer->SetEnabled(true);
    QTimer::singleShot(3 * Interval + 2000, &Loop, &QEventLoop::quit);
    Loop.exec();
    delete Timer;

    ASSERT_EQ(FiredAt.size(), 3u);
    const qint64 Period = qint64(Interval) * 1000000;
    // The periods follow on from each other's ends, not from the events.
    for (std::size_t K = 0; K < FiredAt.size(); ++K)
        EXPECT_GE(FiredAt[K], qint64(K + 1) * Period) << "event " << K + 1 << " came early";
}

INSTANTIATE_TEST_SUITE_P(Toolkit, TimerRepeatTest, ::testing::Values(120u, 2300u));

// A handler that waits in a modal loop of its own for several periods is
// not entered again from inside it; the timer goes on afterwards.
TEST_F(ToolkitTest, TimerHandlerIsNotEnteredAgainWhileItRuns) {
    TTimer* Timer = new TTimer(Main);
    Timer->SetInterval(100);
    int Depth = 0, DeepestDepth = 0, Events = 0;
    QEventLoop Done;
    Timer->OnTimer = [&](TComponent*) {
        ++Events;
        DeepestDepth = std::max(DeepestDepth, ++Depth);
        if (Events == 1) {
            QEventLoop Nested;
            QTimer::singleShot(450, &Nested, &QEventLoop::quit);
            Nested.exec();
        }
        if (Events == 3)
            Done.quit();
        --Depth;
    };
    QTimer::singleShot(3000, &Done, &QEventLoop::quit);
    Done.exec();
    delete Timer;
    EXPECT_EQ(DeepestDepth, 1);
    EXPECT_GE(Events, 3);
}

TEST_F(ToolkitTest, DisabledTimerStaysSilent) {
    TTimer* Timer = new TTimer(Main);
    Timer->SetInterval(50);
    int Events = 0;
    Timer->OnTimer = [&](TComponent*) { ++Events; };
    Timer->SetEnabled(false);
    QTest::qWait(300);
    EXPECT_EQ(Events, 0);
}

// --- Modal dialogs ------------------------------------------------------

TEST_F(ToolkitTest, CloseInAHandlerReturnsFromShowModalAfterTheHandler) {
    std::vector<std::string> Log;
    Dialog->Button->OnClick = [&](TComponent*) {
        Log.push_back("handler starts");
        Dialog->Close();
        Log.push_back(Dialog->Visible() ? "still shown" : "already hidden");
        Log.push_back("handler ends");
    };
    Main->Button->OnClick = [&](TComponent*) { Log.push_back("main window took input"); };
    Dialog->OnShow = [&](TComponent*) {
        Later([&] {
            Log.push_back(QApplication::activeModalWidget() == Dialog->Widget() ? "modal"
                                                                                : "not modal");
            GuiTest::Click(Main->Button);
            GuiTest::Click(Dialog->Button);
        });
    };

    const int Result = Dialog->ShowModal();
    Log.push_back("ShowModal returned");

    EXPECT_EQ(Result, mrCancel);
    EXPECT_EQ(Log, (std::vector<std::string>{"modal", "handler starts", "still shown",
                                             "handler ends", "ShowModal returned"}));
    EXPECT_FALSE(Dialog->Visible());
    EXPECT_FALSE(Dialog->Widget()->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Shown modally again, it runs afresh.
    Dialog->OnShow = [&](TComponent*) { Later([&] { GuiTest::Click(Dialog->Button); }); };
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);
}

TEST_F(ToolkitTest, ClosingAHiddenFormChangesNothing) {
    Dialog->Close();
    EXPECT_FALSE(Dialog->Visible());
    EXPECT_FALSE(App->Terminated());
    EXPECT_TRUE(Main->Visible());
}

// --- The other windows while a form is modal ----------------------------

// The window system keeps the mouse and the keyboard from the windows that a
// modal form blocks; assistive technology's actions reach their controls
// through no window, so those windows are disabled as well, and read as
// insensitive. The form is a dialog of the main window meanwhile (on X11 a
// window manager keeps only a dialog over the window it belongs to), and a
// plain window again afterwards. Each row ends the loop from inside it;
// afterwards the main window is as it was, the keyboard on the control that
// had it.
struct TModalEndRow {
    const char* Name;
    void (*End)(TTestForm* Dialog);
    bool Terminates;
};

void PrintTo(const TModalEndRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class ModalLoopEndTest : public ToolkitTest, public ::testing::WithParamInterface<TModalEndRow> {};

TEST_P(ModalLoopEndTest, OtherWindowsTakeNoInputUntilTheLoopEnds) {
    const TModalEndRow& Row = GetParam();
    TTerminationSignals Signals;
    int Presses = 0;
    Main->Button->OnClick = [&](TComponent*) { ++Presses; };
    QWidget* MainButton = Main->Button->Widget();
    ASSERT_EQ(Main->Widget()->focusWidget(), MainButton);
    bool MainEnabled = true, MainButtonReadDisabled = false, DialogEnabled = false;
    QWindow* TransientParent = nullptr;
    Qt::WindowType Kind = Qt::Window;
    Dialog->OnShow = [&](TComponent*) {
        Later([&] {
            MainEnabled = Main->Widget()->isEnabled();
            MainButtonReadDisabled = GuiTest::ReadsDisabled(MainButton);
            DialogEnabled =
                Dialog->Widget()->isEnabled() && !GuiTest::ReadsDisabled(Dialog->Button->Widget());
            TransientParent = Dialog->Widget()->windowHandle()->transientParent();
            Kind = Dialog->Widget()->windowType();
            GuiTest::DoAction(MainButton, QAccessibleActionInterface::pressAction());
            QTest::qWait(200);
            Row.End(Dialog);
        });
    };
    Dialog->ShowModal();

    EXPECT_FALSE(MainEnabled);
    EXPECT_TRUE(MainButtonReadDisabled);
    EXPECT_TRUE(DialogEnabled);
    EXPECT_EQ(TransientParent, Main->Widget()->windowHandle());
    EXPECT_EQ(Kind, Qt::Dialog);
    EXPECT_EQ(Presses, 0) << "assistive technology pressed a button of a blocked window";
    EXPECT_EQ(App->Terminated(), Row.Terminates);

    EXPECT_TRUE(Main->Widget()->isEnabled());
    EXPECT_TRUE(Main->Enabled());
    EXPECT_FALSE(GuiTest::ReadsDisabled(MainButton));
    EXPECT_EQ(Main->Widget()->focusWidget(), MainButton);
    EXPECT_FALSE(Dialog->Visible());
    EXPECT_EQ(Dialog->Widget()->windowHandle()->transientParent(), nullptr);
    EXPECT_EQ(Dialog->Widget()->windowType(), Qt::Window);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, ModalLoopEndTest,
    ::testing::Values(TModalEndRow{"ClosedByItsButtonPressedByAssistiveTechnology",
                                   [](TTestForm* Dialog) {
                                       Dialog->Button->OnClick = [Dialog](TComponent*) {
                                           Dialog->Close();
                                       };
                                       GuiTest::DoAction(Dialog->Button->Widget(),
                                                         QAccessibleActionInterface::pressAction());
                                   },
                                   false},
                      TModalEndRow{"ModalResult",
                                   [](TTestForm* Dialog) { Dialog->SetModalResult(mrOk); }, false},
                      TModalEndRow{"EndRequestOfTheSystem",
                                   [](TTestForm*) { GuiTest::SendDesktopEndRequest(); }, true}),
    [](const ::testing::TestParamInfo<TModalEndRow>& Info) { return Info.param.Name; });

// A window that the program disabled itself stays disabled after the loop,
// and what the program sets of a blocked window during the loop reads back
// at once but takes effect only after it.
TEST_F(ToolkitTest, ProgramsOwnEnabledOfABlockedWindowHoldsAfterTheLoop) {
    struct TEnabledRow {
        const char* What;
        bool Before;
        std::optional<bool> SetDuring;
        bool After;
    };
    const TEnabledRow Rows[] = {
        {"disabled before, left alone", false, std::nullopt, false},
        {"enabled before, disabled during", true, false, false},
        {"disabled before, enabled during", false, true, true},
    };
    for (const TEnabledRow& Row : Rows) {
        Main->SetEnabled(Row.Before);
        bool ReadDuring = !Row.After, EnabledDuring = true;
        Dialog->OnShow = [&](TComponent*) {
            Later([&] {
                if (Row.SetDuring)
                    Main->SetEnabled(*Row.SetDuring);
                ReadDuring = Main->Enabled();
                EnabledDuring = Main->Widget()->isEnabled();
                Dialog->Close();
            });
        };
        Dialog->ShowModal();
        EXPECT_EQ(ReadDuring, Row.SetDuring.value_or(Row.Before)) << Row.What;
        EXPECT_FALSE(EnabledDuring) << Row.What;
        EXPECT_EQ(Main->Enabled(), Row.After) << Row.What;
        EXPECT_EQ(Main->Widget()->isEnabled(), Row.After) << Row.What;
        EXPECT_EQ(GuiTest::ReadsDisabled(Main->Widget()), !Row.After) << Row.What;
    }
}

// A message box over a modal form is modal over everything: the form takes
// no input of any kind either until the box is gone, then takes it again
// while the main window stays blocked.
TEST_F(ToolkitTest, MessageBoxOverAModalFormBlocksTheFormUntilTheBoxIsGone) {
    int DialogPresses = 0;
    Dialog->Button->OnClick = [&](TComponent*) {
        ++DialogPresses;
        Dialog->Close();
    };
    QWidget* DialogButton = Dialog->Button->Widget();
    struct TStates {
        bool Main, Dialog, DialogButtonReadDisabled, Box;
        QWindow* BoxTransientParent;
    };
    TStates DuringBox{true, true, false, false, nullptr};
    TStates AfterBox = DuringBox;
    Dialog->OnShow = [&](TComponent*) {
        Later([&] {
            Later([&] {
                auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(Box, nullptr);
                DuringBox = {Main->Widget()->isEnabled(), Dialog->Widget()->isEnabled(),
                             GuiTest::ReadsDisabled(DialogButton), Box->isEnabled(),
                             Box->windowHandle()->transientParent()};
                GuiTest::DoAction(DialogButton, QAccessibleActionInterface::pressAction());
                QTest::qWait(200);
                QTest::mouseClick(Box->button(QMessageBox::Ok), Qt::LeftButton);
            });
            EXPECT_EQ(MessageBoxA(Dialog, "Text", "", MB_OK), IDOK);
            AfterBox = {Main->Widget()->isEnabled(), Dialog->Widget()->isEnabled(),
                        GuiTest::ReadsDisabled(DialogButton), true, nullptr};
            // Assistive technology presses the form's button now.
            GuiTest::DoAction(DialogButton, QAccessibleActionInterface::pressAction());
        });
    };
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);

    EXPECT_FALSE(DuringBox.Main);
    EXPECT_FALSE(DuringBox.Dialog);
    EXPECT_TRUE(DuringBox.DialogButtonReadDisabled);
    EXPECT_TRUE(DuringBox.Box);
    EXPECT_EQ(DuringBox.BoxTransientParent, Dialog->Widget()->windowHandle());
    EXPECT_FALSE(AfterBox.Main);
    EXPECT_TRUE(AfterBox.Dialog);
    EXPECT_FALSE(AfterBox.DialogButtonReadDisabled);
    EXPECT_EQ(DialogPresses, 1) << "the form's button was pressed under the box, or not after it";
    EXPECT_TRUE(Main->Widget()->isEnabled());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// --- The user's close command -------------------------------------------

enum class TCommand { Escape, WindowClose };
enum class TShown { Modal, Normal, MainWindow };

struct TCloseRow {
    const char* Name;
    TShown Shown;
    TCommand Command;
    bool WithHandler;
    int ExpectedHandlerCalls;
    bool ExpectClosed;
    bool ExpectTerminated;
};

void PrintTo(const TCloseRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class CloseCommandTest : public ToolkitTest, public ::testing::WithParamInterface<TCloseRow> {};

TEST_P(CloseCommandTest, ReachesTheHandlerOrCloses) {
    const TCloseRow& Row = GetParam();
    TTestForm* Target = Row.Shown == TShown::MainWindow ? Main : Dialog;
    int HandlerCalls = 0;
    if (Row.WithHandler)
        Target->OnCloseCommand = [&](TComponent*) {
            ++HandlerCalls;
            Target->Close();
        };
    auto Give = [&] {
        if (Row.Command == TCommand::Escape)
            GuiTest::KeyClick(Target->Button, Qt::Key_Escape);
        else
            Target->Widget()->close();
    };

    if (Row.Shown == TShown::Modal) {
        // A command that does not close the dialog leaves it to the button.
        bool ClosedByCommand = false;
        Target->Button->OnClick = [&](TComponent*) { Target->Close(); };
        Target->OnShow = [&](TComponent*) {
            Later([&] {
                Give();
                ClosedByCommand = Target->ModalResult() != mrNone;
                if (!ClosedByCommand)
                    GuiTest::Click(Target->Button);
            });
        };
        EXPECT_EQ(Target->ShowModal(), mrCancel);
        EXPECT_EQ(ClosedByCommand, Row.ExpectClosed);
    } else {
        Target->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Target->Widget()));
        Give();
        EXPECT_EQ(!Target->Visible(), Row.ExpectClosed);
    }
    EXPECT_EQ(HandlerCalls, Row.ExpectedHandlerCalls);
    EXPECT_EQ(App->Terminated(), Row.ExpectTerminated);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, CloseCommandTest,
    ::testing::Values(TCloseRow{"EscapeOnModalGoesToHandler", TShown::Modal, TCommand::Escape, true,
                                1, true, false},
                      TCloseRow{"WindowCloseOnModalGoesToHandler", TShown::Modal,
                                TCommand::WindowClose, true, 1, true, false},
                      TCloseRow{"WindowCloseOnModalWithoutHandlerCloses", TShown::Modal,
                                TCommand::WindowClose, false, 0, true, false},
                      TCloseRow{"EscapeOnPlainWindowDoesNothing", TShown::Normal, TCommand::Escape,
                                false, 0, false, false},
                      TCloseRow{"WindowCloseOfPlainWindowHidesIt", TShown::Normal,
                                TCommand::WindowClose, false, 0, true, false},
                      TCloseRow{"WindowCloseOfMainWindowEndsTheApplication", TShown::MainWindow,
                                TCommand::WindowClose, false, 0, false, true}),
    [](const ::testing::TestParamInfo<TCloseRow>& Info) { return Info.param.Name; });

// --- The end of the application -----------------------------------------

TEST_F(ToolkitTest, ClosingTheMainWindowEndsRunWithAnotherWindowOpen) {
    Later([&] {
        Dialog->Show();
        Main->Widget()->close();
    });
    App->Run();
    EXPECT_TRUE(App->Terminated());
    EXPECT_TRUE(Dialog->Visible());
}

TEST_F(ToolkitTest, TerminateEndsAModalLoopWithCancel) {
    Dialog->OnShow = [&](TComponent*) { Later([&] { App->Terminate(); }); };
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);
    EXPECT_FALSE(Dialog->Visible());
    // Once the application ends, nothing is shown modally any more.
    Dialog->OnShow = [&](TComponent*) { ADD_FAILURE() << "shown after the end"; };
    EXPECT_EQ(Dialog->ShowModal(), mrCancel);
}

// Each way the system asks the program to end ends whatever loop is running,
// through the application; so does an exit of the window system's
// application (QCoreApplication::exit), which would otherwise end the loop
// without the application knowing.
struct TSignalRow {
    std::string Name;
    void (*Request)();
    enum { InRun, InShowModal, InMessageBox } Where;
};

void PrintTo(const TSignalRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class TerminationSignalTest : public ToolkitTest,
                              public ::testing::WithParamInterface<TSignalRow> {};

TEST_P(TerminationSignalTest, EndsTheRunningLoop) {
    const TSignalRow& Row = GetParam();
    GuiTest::TExitRequestCleaner Cleaner;
    TTerminationSignals Signals;
    Later(Row.Request);
    switch (Row.Where) {
    case TSignalRow::InRun:
        App->Run();
        break;
    case TSignalRow::InShowModal:
        EXPECT_EQ(Dialog->ShowModal(), mrCancel);
        EXPECT_FALSE(Dialog->Visible());
        break;
    case TSignalRow::InMessageBox:
        EXPECT_EQ(MessageBoxA(Main, "Text", "", MB_OK), IDOK);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        break;
    }
    EXPECT_TRUE(App->Terminated());
}

std::vector<TSignalRow> SystemRequestRows() {
    std::vector<TSignalRow> Rows;
    for (const GuiTest::TEndRequest& Request : GuiTest::SystemEndRequests()) {
        const std::string Name = Request.Name;
        Rows.push_back({Name + "InRun", Request.Send, TSignalRow::InRun});
        Rows.push_back({Name + "InShowModal", Request.Send, TSignalRow::InShowModal});
        Rows.push_back({Name + "InMessageBox", Request.Send, TSignalRow::InMessageBox});
    }
    return Rows;
}

void ExitQt() {
    QCoreApplication::exit(0);
}
void ExitQtWithACode() {
    QCoreApplication::exit(3);
}

INSTANTIATE_TEST_SUITE_P(System, TerminationSignalTest, ::testing::ValuesIn(SystemRequestRows()),
                         [](const ::testing::TestParamInfo<TSignalRow>& Info) {
                             return Info.param.Name;
                         });

INSTANTIATE_TEST_SUITE_P(
    Toolkit, TerminationSignalTest,
    ::testing::Values(TSignalRow{"QtExitInRun", ExitQt, TSignalRow::InRun},
                      TSignalRow{"QtExitInShowModal", ExitQt, TSignalRow::InShowModal},
                      TSignalRow{"QtExitWithACodeInShowModal", ExitQtWithACode,
                                 TSignalRow::InShowModal},
                      TSignalRow{"QtExitInMessageBox", ExitQt, TSignalRow::InMessageBox}),
    [](const ::testing::TestParamInfo<TSignalRow>& Info) { return Info.param.Name; });

// --- The real message box -----------------------------------------------

struct TBoxRow {
    const char* Name;
    const char* Caption;
    const char* ExpectedTitle;
    // Shown with the main window as its owner, or with none: the main window
    // owns it then.
    bool Owned;
};

void PrintTo(const TBoxRow& Row, std::ostream* Out) {
    *Out << Row.Name;
}

class MessageBoxTest : public ToolkitTest, public ::testing::WithParamInterface<TBoxRow> {};

TEST_P(MessageBoxTest, ShowsTextTitleAndOwner) {
    const TBoxRow& Row = GetParam();
    QString Title, Text;
    QWidget* Owner = nullptr;
    QMessageBox::Icon Icon = QMessageBox::Warning;
    int Buttons = 0;
    Qt::WindowModality Modality = Qt::NonModal;
    QWindow* TransientParent = nullptr;
    bool MainEnabled = true;
    Later([&] {
        auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(Box, nullptr);
        Title = Box->windowTitle();
        Text = Box->text();
        Owner = Box->parentWidget();
        Icon = Box->icon();
        Buttons = static_cast<int>(Box->buttons().size());
        Modality = Box->windowModality();
        TransientParent = Box->windowHandle()->transientParent();
        MainEnabled = Main->Widget()->isEnabled();
        Box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(MessageBoxA(Row.Owned ? Main : nullptr,
                          "BASS.dll nem töltődött be!\r\n(error code: 4)", Row.Caption, MB_OK),
              IDOK);
    EXPECT_EQ(Title.toStdString(), Row.ExpectedTitle);
    EXPECT_EQ(Text.toStdString(), "BASS.dll nem töltődött be!\n(error code: 4)");
    EXPECT_EQ(Owner, Main->Widget());
    EXPECT_EQ(TransientParent, Main->Widget()->windowHandle());
    EXPECT_FALSE(MainEnabled) << "the window under the box took input";
    EXPECT_TRUE(Main->Widget()->isEnabled());
    EXPECT_EQ(Icon, QMessageBox::NoIcon);
    EXPECT_EQ(Buttons, 1);
    EXPECT_EQ(Modality, Qt::ApplicationModal);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkit, MessageBoxTest,
    ::testing::Values(TBoxRow{"NoCaptionShowsTheApplicationTitle", "", "Toolkit test", true},
                      TBoxRow{"OwnCaptionIsShown", "Hiba", "Hiba", true},
                      TBoxRow{"WithoutAnOwnerTheMainWindowOwnsIt", "", "Toolkit test", false}),
    [](const ::testing::TestParamInfo<TBoxRow>& Info) { return Info.param.Name; });

// --- The radio group ----------------------------------------------------

TEST_F(ToolkitTest, RadioGroupIndexFollowsTheUserAndReadsOnAnyThread) {
    auto* Group = new TRadioGroup(Main);
    Group->SetParent(Main);
    Group->SetBounds(20, 50, 120, 60);
    Group->SetCaption("Group");
    Group->SetItems({"First", "Second"});
    Group->SetItemIndex(0);
    int Clicks = 0;
    Group->OnClick = [&](TComponent*) { ++Clicks; };
    QTest::qWait(0);

    auto Buttons = Group->Widget()->findChildren<QRadioButton*>();
    ASSERT_EQ(Buttons.size(), 2);
    auto ReadOnOtherThread = [&] {
        std::atomic<int> Seen{-2};
        std::thread Reader([&] { Seen = Group->ItemIndex(); });
        Reader.join();
        return Seen.load();
    };
    struct TStepRow {
        const char* What;
        std::function<void()> Act;
        int Expected;
    };
    const TStepRow Steps[] = {
        {"start", [] {}, 0},
        {"user clicks the second", [&] { GuiTest::ClickRadio(Buttons[1]); }, 1},
        {"user clicks the first", [&] { GuiTest::ClickRadio(Buttons[0]); }, 0},
        {"program checks none", [&] { Group->SetItemIndex(-1); }, -1},
        {"program checks the second", [&] { Group->SetItemIndex(1); }, 1},
        {"program asks for an item that is not there", [&] { Group->SetItemIndex(2); }, -1},
    };
    for (const TStepRow& Step : Steps) {
        Step.Act();
        EXPECT_EQ(Group->ItemIndex(), Step.Expected) << Step.What;
        EXPECT_EQ(ReadOnOtherThread(), Step.Expected) << Step.What;
        for (int I = 0; I < 2; ++I)
            EXPECT_EQ(Buttons[I]->isChecked(), I == Step.Expected) << Step.What;
    }
    EXPECT_EQ(Clicks, 2);
}

// A label is static text to assistive technology, whose text can be read
// through the text interface (a screen reader's review commands, braille),
// not only a name. (Its changes are told through the accessibility bus: the
// desktop tests hear them.)
TEST_F(ToolkitTest, LabelIsStaticTextWhoseTextIsRead) {
    auto* Label = new TLabel(Main);
    Label->SetParent(Main);
    Label->SetCaption("Aktuális: 2128HZ");
    QAccessibleInterface* Read = QAccessible::queryAccessibleInterface(Label->Widget());
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->role(), QAccessible::StaticText);
    EXPECT_EQ(Read->text(QAccessible::Name), QStringLiteral("Aktuális: 2128HZ"));
    QAccessibleTextInterface* Text = Read->textInterface();
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->text(0, Text->characterCount()), QStringLiteral("Aktuális: 2128HZ"));
    EXPECT_TRUE(Read->state().readOnly);

    Label->SetCaption("Vége");
    EXPECT_EQ(Text->text(0, Text->characterCount()), QStringLiteral("Vége"));
    EXPECT_EQ(Read->text(QAccessible::Name), QStringLiteral("Vége"));
}

// A read-only memo's text is read and selected by assistive technology, not
// changed by it: the edits a screen reader can ask for are refused.
TEST_F(ToolkitTest, ReadOnlyMemoRefusesEditsFromAssistiveTechnology) {
    auto* Memo = new TMemo(Main);
    Memo->SetParent(Main);
    Memo->SetBounds(0, 0, 200, 100);
    Memo->SetLines({"A program használata:", "Második sor"});
    Memo->SetReadOnly(true);
    const std::string Whole = "A program használata:\nMásodik sor";
    QAccessibleInterface* Read = QAccessible::queryAccessibleInterface(Memo->Widget());
    ASSERT_NE(Read, nullptr);
    EXPECT_TRUE(Read->state().readOnly);
    EXPECT_TRUE(Read->state().multiLine);
    QAccessibleTextInterface* Text = Read->textInterface();
    ASSERT_NE(Text, nullptr);
    EXPECT_EQ(Text->text(0, Text->characterCount()).toStdString(), Whole);

    if (QAccessibleEditableTextInterface* Edit = Read->editableTextInterface()) {
        Edit->insertText(0, QStringLiteral("X"));
        Edit->deleteText(0, 5);
        Edit->replaceText(0, 3, QStringLiteral("Y"));
    }
    EXPECT_EQ(Memo->Lines(), (std::vector<std::string>{"A program használata:", "Második sor"}));
    EXPECT_EQ(Text->text(0, Text->characterCount()).toStdString(), Whole);

    // Reading by words and selecting still work.
    int Start = -1, End = -1;
    EXPECT_EQ(Text->textAtOffset(2, QAccessible::WordBoundary, &Start, &End).toStdString(),
              "program");
    Text->setSelection(0, 2, 9);
    Text->selection(0, &Start, &End);
    EXPECT_EQ(std::make_pair(Start, End), std::make_pair(2, 9));

    // Scrolling to a line below the box's end brings it into view.
    std::vector<std::string> Many(60, "sor");
    Many.back() = "utolsó";
    Memo->SetLines(Many);
    const int Last = Text->characterCount() - 6;
    Text->scrollToSubstring(Last, Last + 6);
    const QRect Shown = Read->rect();
    EXPECT_TRUE(Shown.contains(Text->characterRect(Last).center()))
        << "the last line is not in view";
    EXPECT_EQ(Text->offsetAtPoint(Text->characterRect(Last).center()), Last);

    // A box the user may write in takes them.
    Memo->SetReadOnly(false);
    QAccessibleEditableTextInterface* Edit = Read->editableTextInterface();
    ASSERT_NE(Edit, nullptr);
    Edit->replaceText(0, 3, QStringLiteral("egy"));
    EXPECT_EQ(Memo->Lines()[0], "egy");
}

// A progress bar is read by assistive technology and cannot be changed by
// it: no value for the bridge to make Increase and Decrease of, no actions;
// its position is its description, in percent.
TEST_F(ToolkitTest, ProgressBarIsReadOnlyToAssistiveTechnology) {
    auto* Bar = new TProgressBar(Main);
    Bar->SetParent(Main);
    QAccessibleInterface* Read = QAccessible::queryAccessibleInterface(Bar->Widget());
    ASSERT_NE(Read, nullptr);
    EXPECT_EQ(Read->role(), QAccessible::ProgressBar);
    EXPECT_EQ(Read->text(QAccessible::Name), QStringLiteral("Előrehaladás"));
    EXPECT_EQ(Read->valueInterface(), nullptr);
    EXPECT_TRUE(Read->state().readOnly);
    EXPECT_FALSE(Read->state().focusable);
    ASSERT_NE(Read->actionInterface(), nullptr);
    EXPECT_TRUE(Read->actionInterface()->actionNames().isEmpty());

    struct TRow {
        int Min, Max, Position;
        const char* Said;
    };
    for (const TRow& Row : {TRow{0, 100, 0, "0%"}, TRow{0, 100, 50, "50%"},
                            TRow{0, 100, 100, "100%"}, TRow{0, 100, 250, "100%"},
                            TRow{10, 20, 15, "50%"}, TRow{0, 3, 2, "66%"}, TRow{5, 5, 5, "0%"}}) {
        Bar->SetMin(Row.Min);
        Bar->SetMax(Row.Max);
        Bar->SetPosition(Row.Position);
        EXPECT_EQ(Read->text(QAccessible::Description), QString::fromUtf8(Row.Said))
            << Row.Min << ".." << Row.Max << " at " << Row.Position;
        EXPECT_EQ(Read->text(QAccessible::Value), QString::fromUtf8(Row.Said));
    }
}

// One window per session. The lock file a first process left when it died
// names a process number that is taken again, here by this very process (as
// the next start of the program takes it under Wine, or a service whose name
// cannot be read does on Windows after a restart): the next start is the
// first all the same. A first process that runs keeps a later one from
// being first, and is asked to come forward.
class SingleInstanceTest : public ::testing::Test {
protected:
    void TearDown() override { QFile::remove(LockFile()); }
    QString LockFile() const {
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/" +
               QString::fromStdString(Name + "-" + Display) + ".lock";
    }

    const std::string Name = "drvarden-test";
    const std::string Display = "test-" + std::to_string(QCoreApplication::applicationPid());
};

TEST_F(SingleInstanceTest, LockOfADeadProcessWhoseNumberIsTakenAgainKeepsNoOneOut) {
    {
        QFile Left(LockFile());
        ASSERT_TRUE(Left.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString Program =
            QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        Left.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                   Program.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    }
    {
        // The file's process runs and has the file's name: the lock
        // itself takes it for held.
        QLockFile Probe(LockFile());
        Probe.setStaleLockTime(0);
        ASSERT_FALSE(Probe.tryLock(0));
    }
    TSingleInstance Instance(Name, Display);
    EXPECT_TRUE(Instance.First());
    TSingleInstance Next(Name, Display);
    EXPECT_FALSE(Next.First());
}

TEST_F(SingleInstanceTest, AFirstThatRunsIsAskedForward) {
    TSingleInstance First(Name, Display);
    ASSERT_TRUE(First.First());
    bool Asked = false;
    First.OnBringForward = [&] { Asked = true; };
    // The later start on a thread of its own, as another process asks while
    // the first one's loop runs.
    std::atomic<bool> Done{false}, SecondFirst{true};
    std::thread Second([&] {
        TSingleInstance Started(Name, Display);
        SecondFirst = Started.First();
        Done = true;
    });
    QElapsedTimer Waited;
    Waited.start();
    while (!(Done && Asked) && Waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    Second.join();
    EXPECT_FALSE(SecondFirst);
    EXPECT_TRUE(Asked);
}

} // namespace
