#pragma once

#include <QIcon>
#include <QImage>

namespace dovra {

// The tray icon: the "display" symbol in white with a dark outline, so that it
// reads on light and on dark panels alike.
class StatusIcon {
public:
    // Every size a tray host commonly asks for.
    static QIcon icon();
    // One rendering, `size` device pixels square, transparent around the symbol.
    static QImage render(int size);
};

}  // namespace dovra
