/*
 * Applies a position and size given in twips to a widget, in pixels.
 */
#include "twips.h"

namespace lumora {

void placeTw(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

} // namespace lumora
