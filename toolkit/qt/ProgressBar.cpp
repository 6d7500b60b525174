#include "ProgressBar.h"

#include "AccessibleFactory.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QProgressBar>
#include <algorithm>

namespace {

class TProgressBarWidget final : public QProgressBar {};

// What assistive technology gets of the bar: a progress bar whose position
// it reads and cannot change. Qt's bridge turns any value it is given into
// "Increase" and "Decrease" actions and a settable current value that report
// success whatever the control does with them; so the position is given as
// the bar's description ("50%"), told as a description change, and no value
// is given at all.
class TProgressBarAccessible final : public QAccessibleWidget {
public:
    explicit TProgressBarAccessible(QWidget* Bar)
        : QAccessibleWidget(Bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType Type) override {
        if (Type == QAccessible::ValueInterface)
            return nullptr;
        return QAccessibleWidget::interface_cast(Type);
    }
    QAccessible::State state() const override {
        QAccessible::State Result = QAccessibleWidget::state();
        Result.readOnly = true;
        Result.focusable = false;
        return Result;
    }
    QString text(QAccessible::Text Kind) const override {
        if (Kind == QAccessible::Value)
            return widget()->accessibleDescription();
        return QAccessibleWidget::text(Kind);
    }
    QStringList actionNames() const override { return {}; }
    void doAction(const QString&) override {}
};

} // namespace

TProgressBar::TProgressBar(TComponent* AOwner) : TControl(AOwner) {
    InstallAccessibleFor<TProgressBarWidget, TProgressBarAccessible>();
    auto* W = new TProgressBarWidget;
    W->setTextVisible(false);
    W->setFocusPolicy(Qt::NoFocus);
    W->setAccessibleName(QStringLiteral("Előrehaladás"));
    SetWidget(W, true);
    Update();
}

void TProgressBar::SetMin(int Value) {
    FMin = Value;
    FMax = std::max(FMax, FMin);
    Update();
}

void TProgressBar::SetMax(int Value) {
    FMax = Value;
    FMin = std::min(FMin, FMax);
    Update();
}

void TProgressBar::SetPosition(int Value) {
    FPosition = Value;
    Update();
}

int TProgressBar::Percent() const {
    if (FMax == FMin)
        return 0;
    return static_cast<int>((static_cast<long long>(FPosition) - FMin) * 100 /
                            (static_cast<long long>(FMax) - FMin));
}

void TProgressBar::Update() {
    FPosition = std::clamp(FPosition, FMin, FMax);
    auto* W = static_cast<QProgressBar*>(Widget());
    W->setRange(FMin, FMax);
    W->setValue(FPosition);
    // Tells assistive technology of a change itself.
    W->setAccessibleDescription(QStringLiteral("%1%").arg(Percent()));
}
