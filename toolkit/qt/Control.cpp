#include "Control.h"

#include "Form.h"
#include "Modality.h"
#include "QtConvert.h"

#include <QEvent>
#include <QWidget>

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    DestroyComponents();
    delete FWidget;
}

void TControl::SetWidget(QWidget* AWidget, bool AVisible) {
    FWidget = AWidget;
    FVisible = AVisible;
    // A parent widget may delete ours before we do (when the control's owner
    // outlives its parent); forget it then instead of deleting it twice.
    QObject::connect(FWidget, &QObject::destroyed, [this] { FWidget = nullptr; });
}

void TControl::SetParent(TControl* AParent) {
    FParent = AParent;
    if (FWidget == nullptr)
        return;
    FWidget->setParent(AParent != nullptr ? AParent->ClientWidget() : nullptr);
    // Reparenting hides a widget; a visible control shows with its parent.
    FWidget->setVisible(FVisible);
    if (FParentFont)
        FontChanged();
    FormCaptionChanged();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (FWidget != nullptr)
        FWidget->setGeometry(ALeft, ATop, AWidth, AHeight);
}

int TControl::Left() const {
    return FWidget != nullptr ? FWidget->x() : 0;
}
int TControl::Top() const {
    return FWidget != nullptr ? FWidget->y() : 0;
}
int TControl::Width() const {
    return FWidget != nullptr ? FWidget->frameGeometry().width() : 0;
}
int TControl::Height() const {
    return FWidget != nullptr ? FWidget->frameGeometry().height() : 0;
}

void TControl::SetVisible(bool Value) {
    FVisible = Value;
    if (FWidget != nullptr)
        FWidget->setVisible(Value);
}

bool TControl::Enabled() const {
    // A control is disabled by its own Enabled or its parents'; a window
    // that a modal window blocks reads as the program set it.
    for (const QWidget* W = FWidget; W != nullptr; W = W->parentWidget()) {
        if (W->isWindow())
            return TModalScope::WindowEnabled(W);
        if (W->testAttribute(Qt::WA_ForceDisabled))
            return false;
    }
    return false;
}

void TControl::SetEnabled(bool Value) {
    if (FWidget == nullptr)
        return;
    if (FWidget->isWindow())
        TModalScope::SetWindowEnabled(FWidget, Value);
    else
        FWidget->setEnabled(Value);
}

void TControl::SetTabOrder(int Value) {
    FTabOrder = Value;
}

std::vector<QWidget*> TControl::TabStops() const {
    if (FWidget == nullptr)
        return {};
    return {FWidget};
}

TForm* TControl::ParentForm() const {
    for (TControl* Control = FParent; Control != nullptr; Control = Control->FParent)
        if (auto* Form = dynamic_cast<TForm*>(Control))
            return Form;
    return nullptr;
}

const TFont& TControl::Font() const {
    return FParentFont && FParent != nullptr ? FParent->Font() : FFont;
}

void TControl::SetFont(const TFont& Value) {
    FFont = Value;
    FParentFont = false;
    if (FWidget != nullptr) {
        FWidget->setFont(ToQFont(Value));
        QPalette Palette = FWidget->palette();
        ApplyFontColor(Palette, Value);
        FWidget->setPalette(Palette);
    }
    FontChanged();
}
