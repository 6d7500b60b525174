#include "Label.h"

#include "AccessibleFactory.h"
#include "QtConvert.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

class TLabelWidget final : public QLabel {
public:
    explicit TLabelWidget(TLabel* ALabel) : FLabel(ALabel) {}

protected:
    // A font inherited from the parent changes without the label being told
    // through the toolkit; the window system tells us here.
    void changeEvent(QEvent* Event) override {
        QLabel::changeEvent(Event);
        if (Event->type() == QEvent::FontChange)
            FLabel->AdjustBounds();
    }

private:
    TLabel* FLabel;
};

namespace {

// What assistive technology reads of a label: static text whose text it can
// read (a screen reader's review commands, braille), not only a name, and
// whose changes reach it as text changes.
class TLabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TLabelAccessible(QLabel* Label) : QAccessibleWidget(Label, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    // The name is the caption (SetCaption sets it, and tells of it).
    using QAccessibleWidget::text;
    QAccessible::State state() const override {
        QAccessible::State Result = QAccessibleWidget::state();
        Result.readOnly = true;
        return Result;
    }

    // Read-only text without a caret or selection.
    QString text(int Start, int End) const override { return Text().mid(Start, End - Start); }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    void selection(int, int* Start, int* End) const override { *Start = *End = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* Start, int* End) const override {
        *Start = *End = 0;
        return {};
    }

private:
    QString Text() const { return static_cast<const QLabel*>(widget())->text(); }
};

} // namespace

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
    InstallAccessibleFor<TLabelWidget, TLabelAccessible>();
    auto* W = new TLabelWidget(this);
    W->setTextFormat(Qt::PlainText);
    W->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetWidget(W, true);
    AdjustBounds();
}

void TLabel::SetCaption(const std::string& Value) {
    FCaption = Value;
    auto* W = static_cast<QLabel*>(Widget());
    const QString Old = W->text();
    W->setText(ToQString(Value));
    W->setAccessibleName(W->text());
    if (QAccessible::isActive() && Old != W->text()) {
        QAccessibleTextUpdateEvent Changed(W, 0, Old, W->text());
        QAccessible::updateAccessibility(&Changed);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // A label on the screen that comes to say something is spoken
        // without the reader having to look (Qt 6.8 and later; Qt 6.4 has
        // no such event). One set while its window is hidden is read with
        // the window.
        if (W->isVisible() && !W->text().isEmpty()) {
            QAccessibleAnnouncementEvent Said(W, W->text());
            QAccessible::updateAccessibility(&Said);
        }
#endif
    }
    AdjustBounds();
}

void TLabel::SetAutoSize(bool Value) {
    FAutoSize = Value;
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    Qt::Alignment Horizontal = Qt::AlignLeft;
    if (Value == taCenter)
        Horizontal = Qt::AlignHCenter;
    else if (Value == taRightJustify)
        Horizontal = Qt::AlignRight;
    static_cast<QLabel*>(Widget())->setAlignment(Horizontal | Qt::AlignTop);
    AdjustBounds();
}

void TLabel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    AdjustBounds();
}

void TLabel::FontChanged() {
    AdjustBounds();
}

void TLabel::AdjustBounds() {
    QWidget* W = Widget();
    if (!FAutoSize || W == nullptr)
        return;
    const QFontMetrics Metrics(W->font());
    const int NewWidth = Metrics.horizontalAdvance(ToQString(FCaption));
    const int NewHeight = Metrics.height();
    int NewLeft = W->x();
    if (FAlignment == taRightJustify)
        NewLeft = W->x() + W->width() - NewWidth;
    W->setGeometry(NewLeft, W->y(), NewWidth, NewHeight);
}
