/*
 * Draws a grid of equal-sized tool-button cells, one per question. A mouse click or Space press on
 * a cell becomes a buttonClicked signal carrying "key" plus the question's number. Items are
 * appended by add and found by number through index_. arrange fixes the column count from a width
 * and returns the height the grid needs. Painting goes through a cache of one pixmap per row, kept
 * for the current and the previous column count, and each change to a cell, the font or the style
 * drops the rows it touches.
 */
#include "questions/objective/question_bar.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <utility>

namespace lumora {
namespace {

constexpr int IconSize = 16;
// Room beside the caption: the icon and the button's frame.
constexpr int CellPadding = IconSize + 26;

} // namespace

QuestionBar::QuestionBar(QWidget* parent) : QWidget(parent) {
    // Tab focus only: Tab enters the bar, and focusNextPrevChild then steps through its cells.
    // Mouse tracking lets the hover follow the pointer with no button held.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // The row pictures carry this background, so the bar paints it too:
    // around them it then matches.
    setAutoFillBackground(true);
}

void QuestionBar::setImages(const QList<QIcon>& images) {
    images_ = images;
    // The cached row pictures were drawn with the old icons.
    dropPictures();
}

void QuestionBar::clear() {
    items_.clear();
    index_.clear();
    widths_.clear();
    widestText_ = 0;
    hovered_ = pressed_ = focusItem_ = -1;
    keyDown_ = false;
    dropPictures();
}

void QuestionBar::add(int number, const QString& caption, int image) {
    const int w = captionWidth(caption);
    // A repeated number keeps the position of its first item, so a lookup by that number finds the
    // first item.
    if (!index_.contains(number))
        index_.insert(number, int(items_.size()));
    items_.append(Item{caption, number, image});
    // A caption 48 pixels wide, where the widest so far was 40, widens every cell by 8, so every
    // row picture is stale.
    if (w > widestText_) {
        // Every cell widens.
        widestText_ = w;
        dropPictures();
    } else {
        // The whole bar: thousands of cell rectangles would make a costly region.
        dropPicture(int(items_.size()) - 1);
        update();
    }
}

QString QuestionBar::caption(int number) const {
    const int i = indexOf(number);
    return i < 0 ? QString() : items_.at(i).caption;
}

int QuestionBar::image(int number) const {
    const int i = indexOf(number);
    return i < 0 ? -1 : items_.at(i).image;
}

QIcon QuestionBar::icon(int number) const {
    const int image = this->image(number);
    return image >= 1 && image <= images_.size() ? images_.at(image - 1) : QIcon();
}

void QuestionBar::setImage(int number, int image) {
    const int i = indexOf(number);
    // Unknown numbers and unchanged images are ignored, so only a real change repaints, and then
    // only that one cell.
    if (i < 0 || items_.at(i).image == image)
        return;
    items_[i].image = image;
    updateItem(i);
}

QRect QuestionBar::buttonRect(int number) const {
    const int i = indexOf(number);
    return i < 0 ? QRect() : cellRect(i);
}

int QuestionBar::numberAt(const QPoint& pos) const {
    const int i = indexAt(pos);
    return i < 0 ? 0 : items_.at(i).number;
}

void QuestionBar::showButton(int number) {
    const int i = indexOf(number);
    if (i < 0)
        return;
    // The bar sits in a scroll area's viewport when it scrolls at all.
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!area)
        return;
    const QRect r = cellRect(i);
    // The centre plus half the size and one pixel on each side, so ensureVisible scrolls until the
    // whole cell is in view.
    area->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
}

int QuestionBar::rowHeight() const {
    return qMax(24, fontMetrics().height() + 10);
}

int QuestionBar::arrange(int width) {
    if (items_.isEmpty())
        return 0;
    // One cell size for all, wide enough for an icon, so that answering a
    // question never shifts the buttons after it. A button goes on the row
    // while it fits; a row holds one at least.
    const int cellW = widestText_ + CellPadding;
    // A widest caption of 40 gives cells 82 wide. With 410 pixels between the margins that makes 5
    // columns, and 23 buttons then need 5 rows.
    const int columns = qMax(1, (width - 2 * Margin) / cellW);
    if (columns != columns_) {
        columns_ = columns;
        // The cache for the previous column count is kept aside, because layoutBottom arranges
        // once at full width and again without the scroll bar's width. Going back to the count
        // used just before reuses its pictures, and a cache made for any other count starts empty.
        std::swap(pictures_, lastPictures_);
        if (pictures_.columns != columns_)
            pictures_ = Pictures{columns_, {}};
        update();
    }
    return Margin + rowCount() * rowHeight() + Margin;
}

int QuestionBar::rowCount() const {
    // Ceiling division: 23 items in 5 columns give 5 rows, the last one holding 3.
    return (int(items_.size()) + columns_ - 1) / columns_;
}

QRect QuestionBar::cellRect(int index) const {
    const int cellW = widestText_ + CellPadding;
    const int cellH = rowHeight();
    return QRect(Margin + (index % columns_) * cellW, Margin + (index / columns_) * cellH, cellW,
                 cellH);
}

int QuestionBar::indexAt(const QPoint& pos) const {
    // Points in the margins, right of the last column or past the last item hit no cell and give
    // -1.
    if (items_.isEmpty() || pos.x() < Margin || pos.y() < Margin)
        return -1;
    const int col = (pos.x() - Margin) / (widestText_ + CellPadding);
    const int row = (pos.y() - Margin) / rowHeight();
    if (col >= columns_)
        return -1;
    const int i = row * columns_ + col;
    return i < items_.size() ? i : -1;
}

void QuestionBar::updateItem(int index) {
    if (index >= 0 && index < items_.size()) {
        dropPicture(index);
        update(cellRect(index));
    }
}

void QuestionBar::dropPictures() {
    pictures_ = Pictures{columns_, {}};
    lastPictures_ = Pictures{};
    update();
}

void QuestionBar::dropPicture(int index) {
    // Each cache maps the index to a row by its own column count, so the same item may sit in
    // different rows of the two caches.
    for (Pictures* p : {&pictures_, &lastPictures_})
        if (p->columns > 0)
            p->rows.remove(index / p->columns);
}

void QuestionBar::paintEvent(QPaintEvent* event) {
    if (items_.isEmpty())
        return;
    const QRect dirty = event->rect();
    const int cellH = rowHeight();
    const int last = rowCount() - 1;
    // Only the rows in the dirty rectangle: a long paper is mostly scrolled
    // away. Pictures of rows out of sight are not kept either.
    const int firstRow = qBound(0, (dirty.top() - Margin) / cellH, last);
    const int lastRow = qBound(0, (dirty.bottom() - Margin) / cellH, last);
    const QRect seen = visibleRegion().boundingRect();
    const int firstSeen = (seen.top() - Margin) / cellH;
    const int lastSeen = (seen.bottom() - Margin) / cellH;
    pictures_.rows.removeIf([&](const QHash<int, QPixmap>::iterator& it) {
        return it.key() < firstSeen || it.key() > lastSeen;
    });
    QPainter p(this);
    for (int row = firstRow; row <= lastRow; ++row)
        p.drawPixmap(QPoint(Margin, Margin + row * cellH), rowPicture(row));
}

const QPixmap& QuestionBar::rowPicture(int row) {
    const auto found = pictures_.rows.constFind(row);
    if (found != pictures_.rows.constEnd())
        return *found;
    const int cellW = widestText_ + CellPadding;
    const QSize size(columns_ * cellW, rowHeight());
    const QPoint origin(Margin, Margin + row * size.height());
    QPixmap& picture = pictures_.rows[row];
    picture = QPixmap(size * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    QPainter p(&picture);
    // Opaque, as the bar's own background, so that text is drawn as it
    // would be straight on the bar.
    p.setBrushOrigin(-origin);
    p.fillRect(QRect(QPoint(0, 0), size), palette().brush(backgroundRole()));
    // Translating by -origin lets cellRect's bar coordinates draw straight into the row picture;
    // the brush origin set above lines up a patterned background with the bar's.
    p.translate(-origin);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));

    QStyleOptionToolButton opt;
    opt.initFrom(this);
    // initFrom copies the bar's own hover and focus states; they are cleared here so that only the
    // hovered cell and the focus cell get them below.
    const QStyle::State base = opt.state & ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    opt.subControls = QStyle::SC_ToolButton;
    opt.features = QStyleOptionToolButton::None;
    opt.arrowType = Qt::NoArrow;
    opt.toolButtonStyle = Qt::ToolButtonTextBesideIcon;
    opt.iconSize = QSize(IconSize, IconSize);
    const int end = qMin(int(items_.size()), (row + 1) * columns_);
    for (int i = row * columns_; i < end; ++i) {
        const Item& item = items_.at(i);
        // A mouse press shows sunk only while the pointer stays over the pressed cell; a Space
        // press stays sunk until the key is released.
        const bool down = i == pressed_ && (keyDown_ || i == hovered_);
        opt.rect = cellRect(i);
        opt.text = item.caption;
        opt.icon =
            item.image >= 1 && item.image <= images_.size() ? images_.at(item.image - 1) : QIcon();
        opt.state = base | QStyle::State_AutoRaise;
        opt.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        // As a tool button: the style draws it sunk only with this set.
        opt.activeSubControls = down ? QStyle::SC_ToolButton : QStyle::SC_None;
        if (i == hovered_)
            opt.state |= QStyle::State_MouseOver;
        if (i == focusItem_ && hasFocus())
            opt.state |= QStyle::State_HasFocus;
        style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, this);
    }
    return picture;
}

void QuestionBar::setHovered(int index) {
    if (index == hovered_)
        return;
    updateItem(hovered_);
    hovered_ = index;
    updateItem(hovered_);
}

void QuestionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const int i = indexAt(event->position().toPoint());
    if (i < 0) {
        event->ignore();
        return;
    }
    setHovered(i);
    pressed_ = i;
    keyDown_ = false;
    updateItem(i);
}

void QuestionBar::mouseMoveEvent(QMouseEvent* event) {
    setHovered(indexAt(event->position().toPoint()));
}

void QuestionBar::mouseReleaseEvent(QMouseEvent* event) {
    // A release while Space holds a cell down is ignored, so the mouse cannot end the key's press.
    if (event->button() != Qt::LeftButton || pressed_ < 0 || keyDown_) {
        event->ignore();
        return;
    }
    const int i = pressed_;
    pressed_ = -1;
    updateItem(i);
    // As a button: the click counts when released over the one pressed.
    if (indexAt(event->position().toPoint()) == i)
        click(i);
}

void QuestionBar::leaveEvent(QEvent* event) {
    setHovered(-1);
    QWidget::leaveEvent(event);
}

void QuestionBar::click(int index) {
    // The handler may rebuild the bar; the key is taken first.
    const QString key = QStringLiteral("key") + QString::number(items_.at(index).number);
    Q_EMIT buttonClicked(key);
}

void QuestionBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
        // Space only presses the cell, and the click comes on release; auto-repeated presses are
        // not taken as new ones.
        if (focusItem_ >= 0 && !event->isAutoRepeat()) {
            pressed_ = focusItem_;
            keyDown_ = true;
            updateItem(focusItem_);
        }
        return;
    case Qt::Key_Up:
    case Qt::Key_Left:
        focusNextPrevChild(false);
        return;
    case Qt::Key_Down:
    case Qt::Key_Right:
        focusNextPrevChild(true);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void QuestionBar::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && keyDown_) {
        const int i = pressed_;
        pressed_ = -1;
        keyDown_ = false;
        updateItem(i);
        if (i >= 0 && i < items_.size())
            click(i);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void QuestionBar::setFocusItem(int index) {
    if (index == focusItem_)
        return;
    // A Space press belongs to the cell it started on, so moving the focus cancels it without a
    // click.
    if (keyDown_) {
        keyDown_ = false;
        updateItem(pressed_);
        pressed_ = -1;
    }
    updateItem(focusItem_);
    focusItem_ = index;
    updateItem(focusItem_);
    if (index >= 0)
        showButton(items_.at(index).number);
}

void QuestionBar::focusInEvent(QFocusEvent* event) {
    // Tabbing in starts at the first button, tabbing back at the last.
    if (event->reason() == Qt::TabFocusReason || focusItem_ < 0)
        setFocusItem(items_.isEmpty() ? -1 : 0);
    else if (event->reason() == Qt::BacktabFocusReason)
        setFocusItem(int(items_.size()) - 1);
    // Other reasons, such as a mouse click or window activation, keep the last focus cell; it is
    // repainted here so its focus frame shows.
    updateItem(focusItem_);
    QWidget::focusInEvent(event);
}

void QuestionBar::focusOutEvent(QFocusEvent* event) {
    if (keyDown_) {
        keyDown_ = false;
        updateItem(pressed_);
        pressed_ = -1;
    }
    updateItem(focusItem_);
    QWidget::focusOutEvent(event);
}

bool QuestionBar::focusNextPrevChild(bool next) {
    // Each button is a stop of its own; past either end the focus leaves.
    if (hasFocus() && focusItem_ >= 0) {
        const int to = focusItem_ + (next ? 1 : -1);
        if (to >= 0 && to < items_.size()) {
            setFocusItem(to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void QuestionBar::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
        // A new font changes the caption widths and perhaps the digit shapes, so every caption is
        // measured again.
        measureAll();
        break;
    // What the pictures were painted with.
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::LayoutDirectionChange:
        dropPictures();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void QuestionBar::measureAll() {
    widths_.clear();
    digits_ = Digits::Unknown;
    widestText_ = 0;
    for (const Item& item : items_)
        widestText_ = qMax(widestText_, captionWidth(item.caption));
    dropPictures();
}

int QuestionBar::captionWidth(const QString& caption) {
    const QFontMetrics fm = fontMetrics();
    // Checked once per font: if the digits 1 to 9 all have the advance of 0, a caption's width
    // depends only on where its digits are.
    if (digits_ == Digits::Unknown) {
        digits_ = Digits::SameWidth;
        for (char16_t d = u'1'; d <= u'9'; ++d)
            if (fm.horizontalAdvance(QChar(d)) != fm.horizontalAdvance(QChar(u'0')))
                digits_ = Digits::Proportional;
    }
    if (digits_ == Digits::Proportional)
        return fm.horizontalAdvance(caption);
    // Captions such as Q12 and Q47 then share the pattern Q00 and one cached width, so a long
    // paper is measured once per caption shape.
    QString pattern = caption;
    for (QChar& c : pattern)
        if (c >= u'1' && c <= u'9')
            c = u'0';
    const auto known = widths_.constFind(pattern);
    if (known != widths_.constEnd())
        return *known;
    const int w = fm.horizontalAdvance(caption);
    widths_.insert(pattern, w);
    return w;
}

} // namespace lumora
