/*
 * Renders one run as a fixed 1400 by 660 PNG with two panels: each step as a horizontal bar at its
 * frequency on a logarithmic scale, and below it the recorded level trace in dB. The lambdas X,
 * YHz and YDb turn seconds, hertz and decibels into pixel positions, pinning values outside the
 * axis ranges to the panel edges. The grid, frames, labels, step bars and trace are painted in
 * that order on one QPainter, which is ended before the image is saved. The result is whether the
 * save succeeded.
 */
#include "SoakPicture.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>

namespace Soak {

namespace {

constexpr int Width = 1400;
constexpr int Height = 660;
constexpr int Left = 90;
constexpr int Right = 40;
const QRect FrequencyPanel(Left, 60, Width - Left - Right, 330);
const QRect LevelPanel(Left, 450, Width - Left - Right, 150);

constexpr double LowestHz = 1.0, HighestHz = 20000.0;
constexpr double LowestDb = -60.0, HighestDb = 0.0;

} // namespace

bool DrawTimeline(const std::string& Path, const std::string& Title,
                  const std::vector<TTimelineStep>& Steps, const std::vector<double>& Levels,
                  double WindowSeconds, double TotalSeconds) {
    QImage Image(Width, Height, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter P(&Image);
    P.setRenderHint(QPainter::Antialiasing);
    QFont Font = P.font();
    Font.setPixelSize(13);
    P.setFont(Font);
    // A run shorter than one second is drawn as if it lasted one second, so X never divides by
    // zero or by a negative length.
    const double Seconds = std::max(TotalSeconds, 1.0);

    auto X = [&](double S) {
        return FrequencyPanel.left() + FrequencyPanel.width() * std::clamp(S / Seconds, 0.0, 1.0);
    };
    auto YHz = [&](double Hz) {
        const double Hz0 = std::clamp(Hz, LowestHz, HighestHz);
        // For example, 1000 Hz gives log10(1000) / log10(20000), about 3 / 4.30 = 0.70, so its bar
        // sits 70% of the way up the panel; a step at 0 Hz sits on the bottom edge.
        const double T = std::log10(Hz0 / LowestHz) / std::log10(HighestHz / LowestHz);
        return FrequencyPanel.bottom() - FrequencyPanel.height() * T;
    };
    auto YDb = [&](double Db) {
        // Here -60 dB maps to the bottom edge, 0 dB to the top and -30 dB to halfway; any level
        // outside that range is drawn on the nearer edge.
        const double T = (std::clamp(Db, LowestDb, HighestDb) - LowestDb) / (HighestDb - LowestDb);
        return LevelPanel.bottom() - LevelPanel.height() * T;
    };

    // Title and frames.
    QFont TitleFont = Font;
    TitleFont.setPixelSize(17);
    TitleFont.setBold(true);
    P.setFont(TitleFont);
    P.drawText(QRect(0, 12, Width, 30), Qt::AlignHCenter, QString::fromStdString(Title));
    P.setFont(Font);

    // Time grid: a line every five minutes (every minute on short runs).
    const double Tick = Seconds > 600 ? 300 : 60;
    P.setPen(QPen(QColor(225, 225, 225), 1));
    // The half-second slack still draws a tick lying just past the end: a run of 599.7 s gets its
    // 10 min line because 600 <= 600.2.
    for (double S = 0; S <= Seconds + 0.5; S += Tick) {
        P.drawLine(QPointF(X(S), FrequencyPanel.top()), QPointF(X(S), FrequencyPanel.bottom()));
        P.drawLine(QPointF(X(S), LevelPanel.top()), QPointF(X(S), LevelPanel.bottom()));
    }
    // Decade lines fall at 1, 10, 100, 1000 and 10000 Hz; the next decade, 100000 Hz, is above
    // HighestHz, so the 20 kHz top edge gets no line.
    for (double Hz = 1; Hz <= HighestHz; Hz *= 10)
        P.drawLine(QPointF(FrequencyPanel.left(), YHz(Hz)),
                   QPointF(FrequencyPanel.right(), YHz(Hz)));
    for (double Db = LowestDb; Db <= HighestDb; Db += 10)
        P.drawLine(QPointF(LevelPanel.left(), YDb(Db)), QPointF(LevelPanel.right(), YDb(Db)));

    // The black frames are drawn after the grey grid, so the grid never covers them.
    P.setPen(QPen(Qt::black, 1));
    P.drawRect(FrequencyPanel);
    P.drawRect(LevelPanel);
    for (double S = 0; S <= Seconds + 0.5; S += Tick)
        P.drawText(QRectF(X(S) - 40, LevelPanel.bottom() + 6, 80, 18), Qt::AlignHCenter,
                   QString("%1 min").arg(S / 60.0, 0, 'f', 0));
    for (double Hz = 1; Hz <= HighestHz; Hz *= 10)
        P.drawText(QRectF(0, YHz(Hz) - 9, Left - 8, 18), Qt::AlignRight | Qt::AlignVCenter,
                   Hz >= 1000 ? QString("%1 kHz").arg(Hz / 1000) : QString("%1 Hz").arg(Hz));
    // Labels are placed every 20 dB (-60, -40, -20, 0), although grid lines are drawn every 10 dB.
    for (double Db = LowestDb; Db <= HighestDb; Db += 20)
        P.drawText(QRectF(0, YDb(Db) - 9, Left - 8, 18), Qt::AlignRight | Qt::AlignVCenter,
                   QString("%1 dB").arg(Db));
    P.drawText(QRect(Left, FrequencyPanel.top() - 20, 600, 18), Qt::AlignLeft,
               "Frequency of each step (measured on the recording)");
    P.drawText(
        QRect(Left, LevelPanel.top() - 20, 600, 18), Qt::AlignLeft,
        QString("Recorded level, left channel RMS per %1 s (dB full scale)").arg(WindowSeconds));

    // The steps.
    for (const TTimelineStep& Step : Steps) {
        const QColor Colour = Step.Good ? QColor(20, 140, 60) : QColor(200, 30, 30);
        P.setPen(QPen(Colour, 5, Qt::SolidLine, Qt::FlatCap));
        const double Y = YHz(Step.Hz);
        P.drawLine(QPointF(X(Step.StartSeconds), Y), QPointF(X(Step.EndSeconds), Y));
        P.setPen(QPen(Qt::black, 1));
        // Centred over the step; a label wider than its step is kept inside
        // the panel instead of running over the axis.
        const QString Label = QString::fromStdString(Step.Label);
        const double TextWidth = P.fontMetrics().horizontalAdvance(Label) + 4;
        const double Centre = (X(Step.StartSeconds) + X(Step.EndSeconds)) / 2;
        double TextLeft = Centre - TextWidth / 2;
        // The right limit is applied before the left one, so a label wider than the panel starts
        // at its left edge.
        TextLeft = std::min(TextLeft, FrequencyPanel.right() - 2 - TextWidth);
        TextLeft = std::max(TextLeft, FrequencyPanel.left() + 2.0);
        P.drawText(QRectF(TextLeft, Y - 24, TextWidth, 18), Qt::AlignHCenter, Label);
    }

    // The level trace.
    QPainterPath Trace;
    for (std::size_t K = 0; K < Levels.size(); ++K) {
        // Each level is plotted at the middle of its window: with WindowSeconds 2, the value at K
        // = 3 is placed at 7 s.
        const QPointF Point(X((double(K) + 0.5) * WindowSeconds), YDb(Levels[K]));
        // The first point opens the path; without the moveTo, the trace would begin with a line
        // from the path's origin.
        if (K == 0)
            Trace.moveTo(Point);
        else
            Trace.lineTo(Point);
    }
    P.setPen(QPen(QColor(30, 80, 180), 1.5));
    P.drawPath(Trace);
    P.end();
    return Image.save(QString::fromStdString(Path), "PNG");
}

} // namespace Soak
