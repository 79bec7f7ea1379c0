/*
 * Draws one chart over the grid as a frame with a shadow, border and, when selected, eight resize
 * handles, and runs move and resize gestures on it. The chart lives in a hidden QChartView; its
 * scene is rendered into a cached pixmap that is rebuilt only when the chart, look or inner size
 * changes. setPlace gives the committed rectangle. During a gesture the box moves itself to a
 * preview, and on release it hands start and preview to the layer or snaps back. Hovering shows an
 * axis hint label in the parent and a tooltip for the data point under the cursor.
 */
#include "window/charts/chart_box.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "window/charts/chart_drawing.h"
#include "window/charts/chart_gesture.h"
#include "window/charts/chart_layer.h"

namespace qz {

namespace {

// Room around the box for the handles and the shadow.
constexpr int kMargin = 5;
// Side of a handle square; the hit test accepts half of it plus one pixel, so 5 pixels either way
// of the center.
constexpr int kHandle = 8;
const char* const kHandles[] = {"nw", "n", "ne", "e", "se", "s", "sw", "w"};

// Example: "ne" gives (right, top), "s" gives (center x, bottom); a name without w or e takes the
// center x.
QPointF handleCenter(const QRectF& r, const QString& h) {
    const double x = h.contains('w') ? r.left() : h.contains('e') ? r.right() : r.center().x();
    const double y = h.contains('n') ? r.top() : h.contains('s') ? r.bottom() : r.center().y();
    return {x, y};
}

}  // namespace

ChartBox::ChartBox(ChartLayer& layer, std::string key, QWidget* parent)
    : QFrame(parent), layer_(layer), key_(std::move(key)), view_(new QChartView(this)), hint_(new QLabel(parent)) {
    setMouseTracking(true);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setStyleSheet(QStringLiteral("background: transparent"));
    view_->hide();
    hint_->hide();
    hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The hint lives beside the box, over the grid, so it goes with the box.
ChartBox::~ChartBox() { delete hint_.data(); }

// The view takes the new chart first and only then is the old one deleted; clearing the picture
// forces the next paint to re-render.
void ChartBox::setChart(QChart* chart, ChartData shown) {
    data_ = std::move(shown);
    QChart* old = view_->chart();
    view_->setChart(chart);
    delete old;
    picture_ = {};
    update();
}

QChart* ChartBox::chart() const { return view_->chart(); }

// Any change of look clears the picture; a selected box is raised above its sibling boxes.
void ChartBox::setLook(const ThemeVars& vars, Theme theme, bool selected, ChartType type) {
    vars_ = vars;
    setStyleSheet(tooltipStyle(theme));
    selected_ = selected;
    type_ = type;
    picture_ = {};
    hint_->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 2px 5px;")
                             .arg(vars.bgRaised.name(), vars.text.name(), vars.border.name()));
    if (selected) raise();
    update();
}

void ChartBox::setPlace(const QRect& rect, double zoom, const QRect& cellArea) {
    place_ = rect;
    zoom_ = zoom;
    cellArea_ = cellArea;
    // The committed place is still recorded, so release and snap-back use the newest value.
    if (pressAt_) return;  // a running gesture keeps its preview
    placeAt(rect);
}

void ChartBox::placeAt(const QRect& box) {
    // Example: box (100,50,200,120) gives geometry (95,45,210,130), leaving kMargin on each side.
    setGeometry(box.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    // A running gesture's preview shows whole: hiding the box would end the drag.
    const QRect shown = pressAt_ ? geometry() : cellArea_.intersected(geometry());
    if (shown.isEmpty()) {
        hide();
        return;
    }
    // The mask changes only when the cut does: scrolling a box that stays whole costs nothing more.
    const QRect cut = shown == geometry() ? QRect() : shown.translated(-pos());
    if (cut != maskRect_) {
        maskRect_ = cut;
        if (cut.isNull()) clearMask();
        else setMask(QRegion(cut));
    }
    show();
}

QString ChartBox::handleAt(QPoint pos) const {
    // Handles exist only on a selected box; the first handle in kHandles order within reach wins.
    if (!selected_) return {};
    const QRectF box(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
    for (const char* h : kHandles) {
        const QPointF c = handleCenter(box, QString::fromLatin1(h));
        if (std::abs(pos.x() - c.x()) <= kHandle / 2 + 1 && std::abs(pos.y() - c.y()) <= kHandle / 2 + 1)
            return QString::fromLatin1(h);
    }
    return {};
}

void ChartBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect boxPx(kMargin, kMargin, width() - 2 * kMargin, height() - 2 * kMargin);
    const QRectF box(boxPx);
    // Inner spacing: 4 at the top, 6 at the sides, 2 at the bottom.
    const QRect inner(kMargin + 6, kMargin + 4, std::max(1, boxPx.width() - 12), std::max(1, boxPx.height() - 6));
    // Only what the picture leaves uncovered is filled: a scroll repaints
    // every box, and blending whole boxes twice cost more than the grid.
    p.fillRect(QRect(boxPx.left(), boxPx.bottom() + 1, boxPx.width(), 2), QColor(0, 0, 0, 22));  // light shadow
    // These four strips cover boxPx around inner: top, bottom, left and right.
    p.fillRect(QRect(boxPx.left(), boxPx.top(), boxPx.width(), inner.top() - boxPx.top()), vars_.bgPaper);
    p.fillRect(QRect(boxPx.left(), inner.bottom() + 1, boxPx.width(), boxPx.bottom() - inner.bottom()), vars_.bgPaper);
    p.fillRect(QRect(boxPx.left(), inner.top(), inner.left() - boxPx.left(), inner.height()), vars_.bgPaper);
    p.fillRect(QRect(inner.right() + 1, inner.top(), boxPx.right() - inner.right(), inner.height()), vars_.bgPaper);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is allocated in device pixels and tagged with the ratio, so it stays sharp on
    // high-density screens and is compared by its logical size.
    if (view_->chart() && (picture_.isNull() || picture_.deviceIndependentSize().toSize() != inner.size())) {
        // The view stays hidden, so it never lays the chart out: the chart is
        // sized here and its scene drawn directly.
        const QRectF area(QPointF(0, 0), inner.size());
        view_->chart()->setGeometry(area);
        picture_ = QPixmap(inner.size() * dpr);
        picture_.setDevicePixelRatio(dpr);
        picture_.fill(vars_.bgPaper);  // opaque: drawn by copying
        QPainter chartPainter(&picture_);
        chartPainter.setRenderHint(QPainter::Antialiasing);
        view_->scene()->render(&chartPainter, area, area);
    }
    // With no chart, the inner area is filled plainly.
    if (picture_.isNull())
        p.fillRect(inner, vars_.bgPaper);
    else
        p.drawPixmap(inner.topLeft(), picture_);
    p.setBrush(Qt::NoBrush);
    // A selected box gets a 2-pixel accent frame inset by one pixel and filled handle squares; an
    // unselected one gets a single border line.
    if (selected_) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(vars_.accent, 2));
        p.drawRect(box.adjusted(1, 1, -1, -1));
        p.setPen(QPen(vars_.accent, 1.5));
        p.setBrush(vars_.bgPaper);
        for (const char* h : kHandles) {
            const QPointF c = handleCenter(box, QString::fromLatin1(h));
            p.drawRect(QRectF(c.x() - kHandle / 2.0, c.y() - kHandle / 2.0, kHandle, kHandle));
        }
    } else {
        p.setPen(QPen(vars_.border, 0));  // one crisp pixel, no blending
        p.drawRect(boxPx.adjusted(0, 0, -1, -1));
    }
}

void ChartBox::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // An empty handle means the gesture moves the box; selection goes through the layer so the
    // other boxes update too.
    handle_ = handleAt(e->position().toPoint());
    layer_.select(key_);
    pressAt_ = e->globalPosition().toPoint();
    preview_ = {double(place_.x()), double(place_.y()), double(place_.width()), double(place_.height())};
    moved_ = false;
    hint_->hide();
    e->accept();
}

void ChartBox::mouseMoveEvent(QMouseEvent* e) {
    if (!pressAt_) {
        hoverHint(e->position().toPoint());
        pointTip(e->position().toPoint());
        return;
    }
    // The delta comes from global positions, because the box itself moves under the cursor during
    // the drag.
    const QPoint d = e->globalPosition().toPoint() - *pressAt_;
    // Once the threshold is passed, moved_ stays true even if the pointer comes back.
    moved_ = moved_ || chartGestureMoved(d.x(), d.y());
    const PixelRect start{double(place_.x()), double(place_.y()), double(place_.width()), double(place_.height())};
    // The preview is always derived from the committed start plus the total delta, so rounding
    // never accumulates.
    preview_ = chartGestureRect(start, handle_.toStdString(), d.x(), d.y());
    const QRect r(int(std::lround(preview_.x)), int(std::lround(preview_.y)), int(std::lround(preview_.w)),
                  int(std::lround(preview_.h)));
    placeAt(r);
}

void ChartBox::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressAt_ || e->button() != Qt::LeftButton) return;
    // pressAt_ is cleared first so setPlace below applies the place instead of keeping the
    // preview.
    pressAt_.reset();
    const PixelRect start{double(place_.x()), double(place_.y()), double(place_.width()), double(place_.height())};
    if (moved_)
        layer_.finishGesture(key_, start, preview_);
    else
        setPlace(place_, zoom_, cellArea_);
}

void ChartBox::hoverHint(QPoint pos) {
    const int y = pos.y() - kMargin, x = pos.x() - kMargin;
    const int h = height() - 2 * kMargin;
    QString text;
    // Example: a box 120 high with the cursor 15 from its bottom counts as the bottom strip; the
    // bottom test runs first, so the bottom-left corner gets the bottom label.
    if (h - y <= 28)
        text = type_ == ChartType::Bar ? QStringLiteral("Value axis") : QStringLiteral("Category axis");
    else if (x <= 36)
        text = type_ == ChartType::Bar ? QStringLiteral("Category axis") : QStringLiteral("Value axis");
    if (text.isEmpty()) {
        hint_->hide();
        return;
    }
    hint_->setText(text);
    hint_->adjustSize();
    // The hint is placed in parent coordinates, 12 right and 14 below the cursor.
    hint_->move(mapToParent(pos) + QPoint(12, 14));
    hint_->raise();
    hint_->show();
}

void ChartBox::pointTip(QPoint pos) {
    QChart* chart = view_->chart();
    if (!chart) return;
    // The picture of the chart stands at the inner spacing's corner (see paintEvent).
    const QPointF inView = QPointF(pos) - QPointF(kMargin + 6, kMargin + 4);
    const QPointF inChart = chart->mapFromScene(inView);  // the chart fills its scene from the origin
    const auto index = pointIndexAt(*chart, type_, static_cast<int>(data_.points.size()), inChart);
    // Away from any point the tooltip is hidden instead of left stale.
    if (!index) return QToolTip::hideText();
    QToolTip::showText(mapToGlobal(pos), pointTooltip(data_, *index), this);
}

// Only the hint is hidden on leave; the tooltip is left alone.
void ChartBox::leaveEvent(QEvent*) { hint_->hide(); }

}  // namespace qz
