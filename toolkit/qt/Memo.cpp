#include "Memo.h"

#include "AccessibleFactory.h"
#include "Form.h"
#include "QtConvert.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

namespace {

QPlainTextEdit* Edit(QWidget* W) {
    return static_cast<QPlainTextEdit*>(W);
}

class TMemoWidget final : public QPlainTextEdit {};

// What assistive technology gets of the box: multi-line text that it reads,
// walks by character, word and line, selects and scrolls to, and edits only
// when the box is not read-only. (Qt's own offers a read-only box's text for
// editing too, and Qt 6.4 carries such edits out.)
class TMemoAccessible final : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface {
public:
    explicit TMemoAccessible(QPlainTextEdit* Box)
        : QAccessibleWidget(Box, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (Type == QAccessible::EditableTextInterface)
            return Box()->isReadOnly() ? nullptr
                                       : static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(Type);
    }
    QAccessible::State state() const override {
        QAccessible::State Result = QAccessibleWidget::state();
        Result.readOnly = Box()->isReadOnly();
        Result.editable = !Box()->isReadOnly();
        Result.multiLine = true;
        Result.selectableText = true;
        return Result;
    }
    // The text is read through the text interface; the viewport and the
    // scroll bars are not controls of their own.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(int Start, int End) const override { return Text().mid(Start, End - Start); }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    void selection(int Index, int* Start, int* End) const override {
        const QTextCursor Cursor = Box()->textCursor();
        *Start = *End = 0;
        if (Index == 0 && Cursor.hasSelection()) {
            *Start = Cursor.selectionStart();
            *End = Cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return Box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int Start, int End) override { setSelection(0, Start, End); }
    void removeSelection(int Index) override {
        if (Index != 0)
            return;
        QTextCursor Cursor = Box()->textCursor();
        Cursor.clearSelection();
        Box()->setTextCursor(Cursor);
    }
    void setSelection(int Index, int Start, int End) override {
        if (Index != 0)
            return;
        QTextCursor Cursor = At(Start);
        Cursor.setPosition(Clamped(End), QTextCursor::KeepAnchor);
        Box()->setTextCursor(Cursor);
    }
    int cursorPosition() const override { return Box()->textCursor().position(); }
    void setCursorPosition(int Position) override { Box()->setTextCursor(At(Position)); }
    QRect characterRect(int Offset) const override {
        const QString Whole = Text();
        if (Offset < 0 || Offset >= Whole.size())
            return {};
        QRect Rect = Box()->cursorRect(At(Offset));
        Rect.setWidth(std::max(1, QFontMetrics(Box()->font()).horizontalAdvance(Whole.at(Offset))));
        return QRect(Box()->viewport()->mapToGlobal(Rect.topLeft()), Rect.size());
    }
    int offsetAtPoint(const QPoint& Point) const override {
        const QPoint Local = Box()->viewport()->mapFromGlobal(Point);
        if (!Box()->viewport()->rect().contains(Local))
            return -1;
        return Box()->cursorForPosition(Local).position();
    }
    void scrollToSubstring(int Start, int End) override {
        // The caret goes to the start, with as much after it in view as fits.
        Box()->setTextCursor(At(End));
        Box()->ensureCursorVisible();
        Box()->setTextCursor(At(Start));
        Box()->ensureCursorVisible();
    }
    QString attributes(int, int* Start, int* End) const override {
        *Start = 0;
        *End = characterCount();
        return {};
    }

    void deleteText(int Start, int End) override { replaceText(Start, End, {}); }
    void insertText(int Offset, const QString& Inserted) override {
        replaceText(Offset, Offset, Inserted);
    }
    void replaceText(int Start, int End, const QString& Replacement) override {
        if (Box()->isReadOnly())
            return;
        QTextCursor Cursor = At(Start);
        Cursor.setPosition(Clamped(End), QTextCursor::KeepAnchor);
        Cursor.insertText(Replacement);
    }

private:
    QPlainTextEdit* Box() const { return static_cast<QPlainTextEdit*>(widget()); }
    QString Text() const { return Box()->document()->toPlainText(); }
    int Clamped(int Offset) const { return std::clamp(Offset, 0, characterCount()); }
    QTextCursor At(int Offset) const {
        QTextCursor Cursor(Box()->document());
        Cursor.setPosition(Clamped(Offset));
        return Cursor;
    }
};

} // namespace

TMemo::TMemo(TComponent* AOwner) : TControl(AOwner) {
    InstallAccessibleFor<TMemoWidget, TMemoAccessible>();
    auto* W = new TMemoWidget;
    W->setTabChangesFocus(true);
    // The text a pixel in from the frame, as in the window system's own
    // edit boxes, not the four the document has by default.
    W->document()->setDocumentMargin(1);
    SetWidget(W, true);
    SetWordWrap(FWordWrap);
    SetScrollBars(FScrollBars);
}

std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> Result;
    for (QTextBlock Block = Edit(Widget())->document()->begin(); Block.isValid();
         Block = Block.next())
        Result.push_back(ToStdString(Block.text()));
    return Result;
}

void TMemo::SetLines(const std::vector<std::string>& Value) {
    QStringList Text;
    for (const std::string& Line : Value)
        Text.append(ToQString(Line));
    Edit(Widget())->setPlainText(Text.join(QLatin1Char('\n')));
}

int TMemo::LineCount() const {
    return Edit(Widget())->document()->blockCount();
}

void TMemo::SetReadOnly(bool Value) {
    FReadOnly = Value;
    QPlainTextEdit* W = Edit(Widget());
    W->setReadOnly(Value);
    // Read-only boxes still take the keyboard for selecting and copying.
    if (Value)
        W->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void TMemo::SetWordWrap(bool Value) {
    FWordWrap = Value;
    Edit(Widget())->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetScrollBars(TScrollStyle Value) {
    FScrollBars = Value;
    QPlainTextEdit* W = Edit(Widget());
    const bool Horizontal = Value == ssHorizontal || Value == ssBoth;
    const bool Vertical = Value == ssVertical || Value == ssBoth;
    W->setHorizontalScrollBarPolicy(Horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A box designed without a vertical bar still gets one when its lines do
    // not fit: the desktop's face may be taller than the one it was laid out
    // for, and a line below the box's end could not be read otherwise. (Wider
    // lines wrap; unwrapped ones are reached by the keyboard.)
    W->setVerticalScrollBarPolicy(Vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void TMemo::SelectAll() {
    Edit(Widget())->selectAll();
}

std::string TMemo::SelText() const {
    // The selection separates paragraphs with U+2029; the memo's lines are
    // separated by line feeds.
    QString Text = Edit(Widget())->textCursor().selectedText();
    Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return ToStdString(Text);
}

void TMemo::CopyToClipboard() {
    Edit(Widget())->copy();
}

void TMemo::FormCaptionChanged() {
    if (Widget() == nullptr)
        return;
    const TForm* Form = ParentForm();
    Widget()->setAccessibleName(Form != nullptr ? ToQString(Form->Caption()) : QString());
}
