/*
 * Paints a widget into a device that draws nothing and notes each text with its position, then
 * picks texts out by area. QWidget::render() paints on TextDevice, whose TextEngine receives the
 * state changes and text items. DrawnTexts() returns the whole list, DrawnTextIn() filters and
 * joins it, and the cell and section functions combine the two on a viewport.
 */
#include "support/window/drawn_texts.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <climits>

namespace resbok::test {

namespace {

// Draws nothing; keeps the texts.
class TextEngine final : public QPaintEngine {
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QList<DrawnText> texts;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override
    {
        // The transform is read only when its flag marks it as changed; otherwise the last one
        // still applies.
        if (state.state() & QPaintEngine::DirtyTransform)
            transform_ = state.transform();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // p is in the painter's current coordinates, so it is mapped to the device's: a text drawn
        // at (2, 10) under a translation of (100, 40) is kept at (102, 50).
        texts.push_back({transform_.map(p).toPoint(), item.text()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    Type type() const override { return QPaintEngine::User; }

private:
    QTransform transform_;
};

// A device of the widget's size and the screen's resolution, so fonts measure as on screen.
class TextDevice final : public QPaintDevice {
public:
    explicit TextDevice(const QWidget& widget) : widget_(widget) {}
    mutable TextEngine engine;

    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return widget_.width();
        case PdmHeight: return widget_.height();
        case PdmDpiX: return widget_.logicalDpiX();
        case PdmDpiY: return widget_.logicalDpiY();
        case PdmPhysicalDpiX: return widget_.physicalDpiX();
        case PdmPhysicalDpiY: return widget_.physicalDpiY();
        case PdmWidthMM: return widget_.widthMM();
        case PdmHeightMM: return widget_.heightMM();
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        // Both ratio answers amount to 1, the second as an integer multiplied by Qt's fixed scale,
        // so positions stay in the widget's logical pixels.
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    const QWidget& widget_;
};

} // namespace

QList<DrawnText> DrawnTexts(QWidget& widget)
{
    TextDevice device(widget);
    widget.render(&device);
    return device.engine.texts;
}

QString DrawnTextIn(const QList<DrawnText>& drawn, const QRect& area)
{
    QString text;
    int line = 0;
    bool first = true;
    for (const DrawnText& d : drawn) {
        if (!area.contains(d.at))
            continue;
        // Compares with the last text kept, not the last one drawn: "A" and "B" at y 12, then "C"
        // at y 26, give "AB", a line break and "C".
        if (!first && d.at.y() != line)
            text += QLatin1Char('\n');
        text += d.text;
        line = d.at.y();
        first = false;
    }
    return text;
}

QString DrawnCellText(QAbstractItemView& view, const QModelIndex& index)
{
    // visualRect() is in viewport coordinates, so the viewport is painted rather than the view.
    // Each call repaints all of it.
    return DrawnTextIn(DrawnTexts(*view.viewport()), view.visualRect(index));
}

QString DrawnSectionText(QHeaderView& header, int section)
{
    // Position and size are taken along x, so this fits a horizontal header.
    const QRect area(header.sectionViewportPosition(section), 0, header.sectionSize(section), header.height());
    return DrawnTextIn(DrawnTexts(*header.viewport()), area);
}

} // namespace resbok::test
