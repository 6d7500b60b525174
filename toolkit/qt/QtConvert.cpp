/*
 * Turns the toolkit's colours and fonts into Qt's, and captions into the text assistive technology
 * reads. The font substitution is declared once per process, before the first font is built.
 */
#include "QtConvert.h"

#include <mutex>

QColor ToQColor(TColor Color, const QPalette& Palette) {
    switch (Color) {
    case clWindowText:
        return Palette.color(QPalette::WindowText);
    case clBtnFace:
        return Palette.color(QPalette::Button);
    default:
        // Red is in the low byte: 0x00FF0000 gives red 0, green 0, blue 255.
        return QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                      static_cast<int>((Color >> 16) & 0xFF));
    }
}

QFont ToQFont(const TFont& Font) {
    // The forms name the face they were designed with. Where it is missing we
    // want the system's sans-serif face, not whatever fontconfig thinks is
    // closest, so the substitution is declared once and explicitly.
    static std::once_flag Substituted;
    std::call_once(Substituted, [] {
        QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("sans-serif"));
    });
    QFont Result(ToQString(Font.Name));
    Result.setStyleHint(QFont::SansSerif);
    // A height of zero or less falls back to 11 pixels.
    Result.setPixelSize(Font.Height > 0 ? Font.Height : 11);
    Result.setBold((Font.Style & fsBold) != 0);
    Result.setItalic((Font.Style & fsItalic) != 0);
    Result.setUnderline((Font.Style & fsUnderline) != 0);
    return Result;
}

void ApplyFontColor(QPalette& Palette, const TFont& Font) {
    // The default colour leaves the palette as it is, so its edit and button text keep their own
    // colours rather than all taking the window text colour.
    if (Font.Color == clWindowText)
        return;
    const QColor Color = ToQColor(Font.Color, Palette);
    for (QPalette::ColorRole Role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        Palette.setColor(Role, Color);
}

QString WithoutMnemonics(const std::string& Caption) {
    const QString Text = ToQString(Caption);
    QString Result;
    Result.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        if (Text[I] == QLatin1Char('&')) {
            // Skips the ampersand and keeps the next character, so "A&&B &Go" reads "A&B Go"; an
            // ampersand at the very end is dropped.
            ++I;
            if (I == Text.size())
                break;
        }
        Result.append(Text[I]);
    }
    return Result;
}
