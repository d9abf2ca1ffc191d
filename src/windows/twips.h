#pragma once

#include <QWidget>

namespace lumora {

// Layout positions are given in twips; 15 twips make a pixel.
constexpr int twips(int t) {
    return t / 15;
}

// Places `w` at a position and size given in twips.
void placeTw(QWidget* w, int left, int top, int width, int height);

// `w` with the object name tests and texts find it by.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace lumora
