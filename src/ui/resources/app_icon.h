#pragma once

#include <QIcon>

// The program's icon, the same SVG that the desktop entry names.
QIcon QuillonIcon();
