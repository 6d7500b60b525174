/*
 * The picture box keeps its own copy of an RGB picture in its widget and paints it unscaled from
 * the widget's top-left corner; SetPicture and ClearPicture replace that copy and request a
 * repaint. A factory installed once per process gives each such widget an accessible object whose
 * role follows the accessible name that SetHint sets: a graphic when named, a client area
 * otherwise.
 */
#include "Image.h"

#include "QtConvert.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <mutex>

namespace {

class TImageWidget final : public QWidget {
public:
    QImage Picture;

protected:
    void paintEvent(QPaintEvent*) override {
        // A null picture, as left by ClearPicture or before any SetPicture, paints nothing.
        if (Picture.isNull())
            return;
        QPainter Painter(this);
        Painter.drawImage(0, 0, Picture);
    }
};

// The cast holds because the constructor gives every TImage a TImageWidget.
TImageWidget* View(QWidget* W) {
    return static_cast<TImageWidget*>(W);
}

// A picture to assistive technology, named by the image's hint; one
// without a hint is decoration (told as a filler, as before, with no name).
class TImageAccessible final : public QAccessibleWidget {
public:
    explicit TImageAccessible(QWidget* W) : QAccessibleWidget(W, QAccessible::Graphic) {}
    QAccessible::Role role() const override {
        return widget()->accessibleName().isEmpty() ? QAccessible::Client : QAccessible::Graphic;
    }
};

QAccessibleInterface* ImageAccessible(const QString&, QObject* Object) {
    auto* W = dynamic_cast<TImageWidget*>(Object);
    return W != nullptr ? new TImageAccessible(W) : nullptr;
}

} // namespace

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {
    static std::once_flag FactoryInstalled;
    std::call_once(FactoryInstalled, [] { QAccessible::installFactory(ImageAccessible); });
    SetWidget(new TImageWidget, true);
}

void TImage::SetHint(const std::string& Value) {
    FHint = Value;
    Widget()->setAccessibleName(ToQString(Value));
}

void TImage::SetPicture(int AWidth, int AHeight, const std::uint8_t* Rgb) {
    // A zero or negative size, such as 0 by 10, or null data empties the picture.
    if (AWidth <= 0 || AHeight <= 0 || Rgb == nullptr) {
        ClearPicture();
        return;
    }
    // The caller's rows are borrowed for the conversion only; the copy is ours.
    const QImage Borrowed(Rgb, AWidth, AHeight, AWidth * 3, QImage::Format_RGB888);
    View(Widget())->Picture = Borrowed.copy();
    Widget()->update();
}

void TImage::ClearPicture() {
    View(Widget())->Picture = QImage();
    Widget()->update();
}

int TImage::PictureWidth() const {
    return View(Widget())->Picture.width();
}
int TImage::PictureHeight() const {
    return View(Widget())->Picture.height();
}
