// The windows' designed pixel layout with the sans-serif faces desktops
// commonly have: every caption, label, button and radio text is drawn whole
// inside its control and its window, and the information window's every line
// can be brought into view. The face is named by DRVARDEN_TEST_FONT (one
// process per face: Qt keeps the fonts it has resolved for the process).
#include "Application.h"
#include "FakeBass.h"
#include "FakeSoundPlayer.h"
#include "FakeVolume.h"
#include "Unit3.h"
#include "VardenFree.h"
#include "info.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

QString Family() {
    const char* Named = std::getenv("DRVARDEN_TEST_FONT");
    return QString::fromUtf8(Named != nullptr && *Named != '\0' ? Named : "DejaVu Sans");
}

// What is cut, one line per control; empty when nothing is.
class TCuts {
public:
    void Check(bool Fits, const QWidget* W, const QString& What) {
        if (!Fits)
            FText += (W->objectName().isEmpty() ? QString::fromUtf8(W->metaObject()->className())
                                                : W->objectName()) +
                     QStringLiteral(" \"") + What + QStringLiteral("\"\n");
    }
    std::string Text() const { return FText.toStdString(); }

private:
    QString FText;
};

// A control inside its window, all of it.
bool InsideWindow(const QWidget* W) {
    const QRect InWindow(W->mapTo(W->window(), QPoint(0, 0)), W->size());
    return W->window()->rect().contains(InWindow);
}

void CheckWindow(QWidget* Window, TCuts& Cuts) {
    for (QLabel* L : Window->findChildren<QLabel*>()) {
        if (!L->isVisible() || L->text().isEmpty())
            continue;
        const QFontMetrics M(L->font());
        Cuts.Check(M.horizontalAdvance(L->text()) <= L->width() && M.height() <= L->height() &&
                       InsideWindow(L),
                   L, L->text());
    }
    for (QPushButton* B : Window->findChildren<QPushButton*>()) {
        // The text with the style's own margins of a push button's label.
        QStyleOptionButton Option;
        Option.initFrom(B);
        const int Margin = 2 * B->style()->pixelMetric(QStyle::PM_ButtonMargin, &Option, B);
        const QFontMetrics M(B->font());
        Cuts.Check(M.horizontalAdvance(B->text()) + Margin <= B->width() &&
                       M.height() <= B->height() && InsideWindow(B),
                   B, B->text());
    }
    for (QRadioButton* R : Window->findChildren<QRadioButton*>())
        Cuts.Check(R->sizeHint().width() <= R->width() && InsideWindow(R), R, R->text());
    for (QGroupBox* G : Window->findChildren<QGroupBox*>()) {
        // The frame's caption, with a pixel of the frame's gap on each side.
        const QFontMetrics M(G->font());
        Cuts.Check(M.horizontalAdvance(G->title()) + 2 <= G->width() && InsideWindow(G), G,
                   G->title() + QStringLiteral(" (%1 px in %2)")
                                    .arg(M.horizontalAdvance(G->title()))
                                    .arg(G->width()));
    }
    for (QPlainTextEdit* E : Window->findChildren<QPlainTextEdit*>()) {
        // Every line is in view, or the box scrolls to it.
        QScrollBar* Bar = E->verticalScrollBar();
        const bool InView = Bar->maximum() == 0;
        const bool Scrolls = Bar->maximum() > 0 && Bar->isVisible();
        Cuts.Check((InView || Scrolls) && InsideWindow(E), E,
                   QStringLiteral("%1 lines, scroll range %2, bar %3")
                       .arg(E->document()->blockCount())
                       .arg(Bar->maximum())
                       .arg(Bar->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")));
    }
}

class TextFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeBass::Reset();
        FakeVolume = TFakeVolumeDevice{};
        FakeSoundPlayer = TFakeSoundPlayer{};
        // The face the desktop's sans-serif names.
        if (!QFontDatabase::families().contains(Family()))
            GTEST_SKIP() << Family().toStdString() << " is not installed";
        QFont::removeSubstitutions(QStringLiteral("sans-serif"));
        QFont::insertSubstitution(QStringLiteral("sans-serif"), Family());
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), Family());
        App = std::make_unique<TApplication>();
        App->CreateForm(Form1);
        App->CreateForm(Form2);
        App->CreateForm(Form3);
    }
    void TearDown() override {
        App.reset();
        FakeBass::Reset();
    }

    std::unique_ptr<TApplication> App;
};

TEST_F(TextFitTest, EveryTextIsWholeInTheDesignedLayout) {
    ASSERT_EQ(QFontInfo(Form1->Label8->Widget()->font()).family(), Family())
        << "the windows are not drawn in the face under test";
    Form1->Label8->SetCaption("Aktuális: 10000HZ");
    TCuts Cuts;
    for (TForm* Form :
         {static_cast<TForm*>(Form1), static_cast<TForm*>(Form2), static_cast<TForm*>(Form3)}) {
        Form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form->Widget()));
    }
    // The dialog's widest step, and every step text in the main window.
    for (const char* Text : {"10000HZ", "2.165HZ", "2.008HZ"}) {
        Form3->Label1->SetCaption(Text);
        CheckWindow(Form3->Widget(), Cuts);
    }
    for (const char* Text : {"Aktuális: 10000HZ", "Aktuális: 2.165HZ"}) {
        Form1->Label8->SetCaption(Text);
        CheckWindow(Form1->Widget(), Cuts);
    }
    Form1->Label1->SetCaption("Vége");
    CheckWindow(Form1->Widget(), Cuts);
    CheckWindow(Form2->Widget(), Cuts);
    EXPECT_EQ(Cuts.Text(), "") << "cut in " << Family().toStdString();
}

} // namespace
