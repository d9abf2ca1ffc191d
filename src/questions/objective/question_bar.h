#pragma once

#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QVector>
#include <QWidget>

namespace lumora {

// The question-number buttons along the bottom of an objective window. The
// buttons wrap into as many rows as the width needs, so a long paper keeps
// every number in reach. One widget paints them all: a paper of thousands of
// questions would otherwise be thousands of sibling widgets, each one slowing
// down every show, move and repaint of the others.
//
// Each row of buttons is painted once into a picture and shown from there
// until one of its buttons changes, so that showing the window again (raising
// it, switching to it) costs copying pictures rather than laying out every
// caption anew.
//
// The buttons behave as auto-raised tool buttons: a click (press and release
// on the same button) raises buttonClicked with the button's key; Tab and
// Shift+Tab step through them one at a time, Space or Enter clicks the one
// with the focus.
class QuestionBar : public QWidget {
    Q_OBJECT
public:
    // Space around the buttons, in pixels.
    static constexpr int Margin = 2;

    explicit QuestionBar(QWidget* parent = nullptr);

    // Pictures for setImage: image i is images.at(i - 1); 0 is none.
    void setImages(const QList<QIcon>& images);

    void clear();
    // A button keyed "key" + number, after the others.
    void add(int number, const QString& caption, int image);
    int count() const { return int(items_.size()); }
    bool contains(int number) const { return index_.contains(number); }
    // The button of question `number`; the first one when numbers repeat.
    QString caption(int number) const;
    int image(int number) const;
    QIcon icon(int number) const;
    void setImage(int number, int image);
    // Where the button of question `number` is, in this widget; empty when
    // there is none.
    QRect buttonRect(int number) const;
    // Scrolls the button of question `number` into view.
    void showButton(int number);
    // The number of the button at `pos`, or 0.
    int numberAt(const QPoint& pos) const;

    // Places the buttons for `width` and returns the height they take.
    int arrange(int width);
    // The height of one row of buttons.
    int rowHeight() const;

Q_SIGNALS:
    void buttonClicked(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    struct Item {
        QString caption;
        int number;
        int image;
    };

    int indexOf(int number) const { return index_.value(number, -1); }
    int indexAt(const QPoint& pos) const;
    QRect cellRect(int index) const;
    void updateItem(int index);
    void setHovered(int index);
    void setFocusItem(int index);
    void click(int index);
    void measureAll();
    int captionWidth(const QString& caption);
    int rowCount() const;
    // The picture of row `row`, painted when it has none.
    const QPixmap& rowPicture(int row);
    // Forgets the pictures: all of them, or the one of item `index`'s row.
    void dropPictures();
    void dropPicture(int index);

    QVector<Item> items_;
    QHash<int, int> index_; // question number -> first item
    QList<QIcon> images_;
    // Row pictures of one arrangement, by row, kept for the rows in sight.
    struct Pictures {
        int columns = 0;
        QHash<int, QPixmap> rows;
    };
    // Those of the arrangement shown and of the one before: a window in an
    // MDI area goes back and forth between its maximised and normal width
    // whenever another window becomes the active one.
    Pictures pictures_{1, {}}; // columns_ at first
    Pictures lastPictures_;
    // The widest caption: each is measured once, when added, and all again
    // only when the font changes.
    int widestText_ = 0;
    // Captions differ mostly in their digits. In a font whose digits are all
    // equally wide, a caption is as wide as one with the same text but other
    // digits, so widths are kept by caption with every digit as 0.
    QHash<QString, int> widths_;
    enum class Digits { Unknown, SameWidth, Proportional } digits_ = Digits::Unknown;
    int columns_ = 1;
    int hovered_ = -1;
    int pressed_ = -1;
    int focusItem_ = -1;
    bool keyDown_ = false;
};

} // namespace lumora
